// NavWorld: building the tiled Recast mesh, queries on it, and the Detour crowd of agents.
#include "engine/nav/nav_world.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/world.h"
#include "engine/nav/nav_components.h"

namespace engine {

namespace {

constexpr const char* kWalkableName = "Walkable";
constexpr const char* kNotWalkableName = "Not Walkable";
constexpr int kNotWalkableIndex = 1;
// How far from the mesh an agent may stand to be placed on it, and a destination may lie.
constexpr float kPlaceExtents[3] = {1.0f, 2.0f, 1.0f};
constexpr float kTargetExtents[3] = {2.0f, 4.0f, 2.0f};
constexpr int kMaxPath = 256;
constexpr int kMinCrowd = 64;
constexpr float kMaxAgentRadius = 1.0f;
constexpr float kMinCrowdRadius = 0.1f;
// Agents further than NavWorld::kFocusRadius from the focus move one frame in this many, a frame
// for each of the frames they missed, spread so that each frame moves the same share of them.
constexpr int kFarEvery = 8;

const float* F(const glm::vec3& v) { return &v.x; }
glm::vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

// Bit n of the mask is area n, the same bit BuildTile sets in a polygon's flags; a mask of 1
// selects just "Walkable".
unsigned short IncludeFlags(int areaMask) {
  return areaMask == kAllNavAreas ? 0xffff : static_cast<unsigned short>(areaMask & 0xffff);
}

// Recast numbers walkable areas from 1 (0 is "no area"); our area n is Recast area n + 1.
unsigned char RecastArea(int area) {
  // Area 0 becomes 1 and area 2 becomes 3; SamplePosition subtracts the one again when it reports
  // a hit.
  return area == kNotWalkableIndex || area < 0 ? RC_NULL_AREA : static_cast<unsigned char>(area + 1);
}

// Entry t of areas and bounds belongs to the floats from t * 9 in verts, so the three vectors must
// grow together. In bounds, y holds the smallest z and z holds the largest x.
struct Triangles {
  std::vector<float> verts;          // 9 floats a triangle
  std::vector<unsigned char> areas;  // Recast areas
  std::vector<glm::vec4> bounds;     // min x, min z, max x, max z
};

// Everything Recast allocates for one tile, freed together.
struct TileBuild {
  // The pointers start null and the free functions accept null, so BuildTile can return after any
  // stage.
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~TileBuild() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// One tile's mesh data for Detour, or null when the tile has nothing walkable.
unsigned char* BuildTile(const Triangles& in, const NavBuildSettings& s, const float* tileMin, const float* tileMax,
                         int tx, int ty, int& dataSize) {
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // World lengths become cell counts, rounded to the strict side: a height of 2.0 in cells of 0.3
  // needs 7, a climb of 0.4 in cells of 0.25 allows 1, and a radius of 0.5 in cells of 0.3 keeps 2
  // away from walls.
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // In cells: an isolated patch under 64 is dropped, and regions under 400 are merged into a
  // neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Detour takes at most six vertices a polygon and refuses tile data with more.
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = s.tileCells;
  // Each tile is rasterised with a margin of its neighbours' geometry, otherwise erosion would
  // treat the tile seam as a wall and open a gap there. A radius of 2 cells gives a border of 5,
  // so a 64-cell tile is built 74 cells wide.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + 2 * cfg.borderSize;
  cfg.height = cfg.tileSize + 2 * cfg.borderSize;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, tileMin);
  rcVcopy(cfg.bmax, tileMax);
  cfg.bmin[0] -= float(cfg.borderSize) * cfg.cs;
  cfg.bmin[2] -= float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] += float(cfg.borderSize) * cfg.cs;
  cfg.bmax[2] += float(cfg.borderSize) * cfg.cs;

  std::vector<float> verts;
  std::vector<unsigned char> areas;
  bool walkable = false;
  for (size_t t = 0; t < in.areas.size(); ++t) {
    const glm::vec4& b = in.bounds[t];
    // Compared with the padded bounds, so triangles that lie only in the border still take part.
    if (b.x > cfg.bmax[0] || b.z < cfg.bmin[0] || b.y > cfg.bmax[2] || b.w < cfg.bmin[2]) continue;
    verts.insert(verts.end(), in.verts.begin() + long(t * 9), in.verts.begin() + long(t * 9 + 9));
    areas.push_back(in.areas[t]);
    // Unwalkable triangles go in as well, since they block space; a tile made of nothing else has
    // no mesh.
    walkable = walkable || in.areas[t] != RC_NULL_AREA;
  }
  if (!walkable) return nullptr;

  rcContext ctx(false);
  TileBuild b;
  b.solid = rcAllocHeightfield();
  if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return nullptr;
  if (!rcRasterizeTriangles(&ctx, verts.data(), areas.data(), int(areas.size()), *b.solid, cfg.walkableClimb))
    return nullptr;
  // This pass comes first because it can mark a low step above a walkable span as walkable again;
  // the two after it then take out ledges and places without headroom, those steps included.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);

  b.chf = rcAllocCompactHeightfield();
  if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
    return nullptr;
  // Pulling the area in by the agent's radius lets paths treat the agent as a point. The distance
  // field and regions read the result, so it has to precede them.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) return nullptr;
  if (!rcBuildDistanceField(&ctx, *b.chf)) return nullptr;
  if (!rcBuildRegions(&ctx, *b.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;

  b.cset = rcAllocContourSet();
  if (!b.cset || !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset)) return nullptr;
  // Erosion and region filtering can leave nothing even where some triangle was walkable; that is
  // an empty tile.
  if (b.cset->nconts == 0) return nullptr;
  b.pmesh = rcAllocPolyMesh();
  if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) return nullptr;
  b.dmesh = rcAllocPolyMeshDetail();
  if (!b.dmesh ||
      !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
    return nullptr;
  // Detour indexes vertices with 16 bits and refuses 0xffff or more of them.
  if (b.pmesh->npolys == 0 || b.pmesh->nverts >= 0xffff) return nullptr;

  // Polygons carry their area as a flag bit too: query filters select areas by flags.
  for (int i = 0; i < b.pmesh->npolys; ++i)
    b.pmesh->flags[i] = b.pmesh->areas[i] == RC_NULL_AREA ? 0 : static_cast<unsigned short>(1u << (b.pmesh->areas[i] - 1));

  dtNavMeshCreateParams p{};
  p.verts = b.pmesh->verts;
  p.vertCount = b.pmesh->nverts;
  p.polys = b.pmesh->polys;
  p.polyAreas = b.pmesh->areas;
  p.polyFlags = b.pmesh->flags;
  p.polyCount = b.pmesh->npolys;
  p.nvp = b.pmesh->nvp;
  p.detailMeshes = b.dmesh->meshes;
  p.detailVerts = b.dmesh->verts;
  p.detailVertsCount = b.dmesh->nverts;
  p.detailTris = b.dmesh->tris;
  p.detailTriCount = b.dmesh->ntris;
  // In world units here, unlike the cell counts in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  p.tileX = tx;
  p.tileY = ty;
  p.tileLayer = 0;
  // Taken from the poly mesh because its bounds no longer include the border, while those in cfg
  // do.
  rcVcopy(p.bmin, b.pmesh->bmin);
  rcVcopy(p.bmax, b.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  // The block belongs to the caller until a tile of the mesh takes it over.
  if (!dtCreateNavMeshData(&p, &data, &dataSize)) return nullptr;
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct NavWorld::Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  int crowdCapacity = 0;
  float crowdRadius = 0;  // the largest agent radius the crowd was set up for
  // Accepts a polygon of any area that has a flag bit; used to place agents.
  dtQueryFilter all;

  Detour() { all.setIncludeFlags(0xffff); }
  ~Detour() { Free(); }
  void FreeCrowd() {
    dtFreeCrowd(crowd);
    crowd = nullptr;
    crowdCapacity = 0;
    crowdRadius = 0;
  }
  void Free() {
    FreeCrowd();
    dtFreeNavMeshQuery(query);
    query = nullptr;
    dtFreeNavMesh(mesh);
    mesh = nullptr;
  }
};

struct NavWorld::AgentRecord {
  NavMeshAgent* agent = nullptr;
  int crowd = -1;               // index in the crowd; -1 before the mesh exists or off it
  bool hasPath = false;
  glm::vec3 destination{0};     // as asked
  glm::vec3 target{0};          // where the path ends, on the mesh
  bool stopped = false;
  float remaining = 0;
  glm::vec3 written{0};         // where the agent last put its object; a different position is a teleport
  bool failedPlace = false;     // placing failed at `failedAt`; tried again once the object moves
  glm::vec3 failedAt{0};
  dtCrowdAgentParams pushed{};  // what the crowd holds, to push only changes
  bool pushedValid = false;
  enum class Lod { Near, FarNow, FarLater } lod = Lod::Near;  // this frame's update
};

// Areas 0 and 1 are fixed here and in RefreshAreas; kNotWalkableIndex depends on that order.
NavWorld::NavWorld() : dt_(std::make_unique<Detour>()) { areas_ = {kWalkableName, kNotWalkableName}; }
NavWorld::~NavWorld() = default;

NavWorld& NavWorld::Of(World& world) { return world.AddSystem<NavWorld>(); }

void NavWorld::OnCreated() { world().RunIn(*this, Phase::Update); }

void NavWorld::Run(Phase phase, double dt) {
  if (phase == Phase::Update) Step(float(dt));
}

void NavWorld::OnSceneUnloading(Scene&) {
  // The scene's surfaces and agents leave with it (their OnDisable); its messages may come again.
  DropMesh();
  logged_.clear();
  // The far agents' turn starts afresh, so a scene's crowd moves the same whatever came before.
  farPhase_ = 0;
}

// The key alone decides, not the text: a second message under the same key is dropped until a
// scene unload clears the set.
void NavWorld::LogOnce(const std::string& key, LogLevel level, std::string_view message) const {
  if (logged_.insert(key).second) Log::Write(level, message);
}

// ---- areas ----

int NavWorld::AreaFromName(std::string_view name) const {
  if (areasStale_) RefreshAreas();
  for (size_t i = 0; i < areas_.size(); ++i)
    if (areas_[i] == name) return int(i);
  // No surface uses the name. Build turns this into area 0.
  return -1;
}

const std::vector<std::string>& NavWorld::AreaNames() const {
  if (areasStale_) RefreshAreas();
  return areas_;
}

// Read when first asked after the surfaces changed, so an area set right after the component was
// added counts. The mesh is rebuilt before new numbers are used on it.
void NavWorld::RefreshAreas() const {
  areasStale_ = false;
  areas_ = {kWalkableName, kNotWalkableName};
  // Numbers follow the first appearance in surfaces_: "Road", "Grass", "Road" gives Road 2 and
  // Grass 3. Removing a surface can renumber the rest, so an area number should not be kept across
  // surface changes.
  for (const NavMeshSurface* s : surfaces_) {
    if (std::find(areas_.begin(), areas_.end(), s->area) != areas_.end()) continue;
    if (int(areas_.size()) >= kMaxNavAreas) {
      LogOnce(
          "areas:" + s->area, LogLevel::Error,
          "Navigation area \"" + s->area + "\" is one more than the " + std::to_string(kMaxNavAreas) +
              " areas a mesh can have; its surfaces count as \"" + kWalkableName + "\"");
      continue;
    }
    areas_.push_back(s->area);
  }
}

// ---- surfaces ----

void NavWorld::AddSurface(NavMeshSurface& surface) {
  // Adding the same surface twice would put its triangles into the mesh twice.
  if (std::find(surfaces_.begin(), surfaces_.end(), &surface) != surfaces_.end()) return;
  surfaces_.push_back(&surface);
  areasStale_ = true;
  dirty_ = true;
}

void NavWorld::RemoveSurface(NavMeshSurface& surface) {
  auto it = std::find(surfaces_.begin(), surfaces_.end(), &surface);
  if (it == surfaces_.end()) return;
  surfaces_.erase(it);
  areasStale_ = true;
  dirty_ = true;
}

// ---- the mesh ----

bool NavWorld::HasMesh() const { return dt_->mesh != nullptr; }

// Also called when a scene unloads. The crowd goes with the mesh, so each record loses its index
// but keeps its path request. A failed placement is forgotten because the next mesh may reach that
// object.
void NavWorld::DropMesh() {
  dt_->Free();
  for (auto& r : agents_) {
    r->crowd = -1;
    r->pushedValid = false;
    r->failedPlace = false;
  }
  dirty_ = true;
}

bool NavWorld::EnsureBuilt() {
  if (dirty_) Build();
  return HasMesh();
}

bool NavWorld::Build() {
  const auto start = std::chrono::steady_clock::now();
  DropMesh();
  // After DropMesh, which sets the flag. It is cleared even if the build finds nothing, so an
  // empty world is not rebuilt on each Step.
  dirty_ = false;
  ++stats_.builds;
  stats_.tiles = stats_.polygons = 0;
  stats_.surfaces = int(surfaces_.size());
  RefreshAreas();

  Triangles tris;
  std::vector<glm::vec3> verts, normals;
  // The y of a unit normal is the cosine of the triangle's tilt: a limit of 45 degrees accepts
  // normals with y of about 0.707 and up.
  const float walkableY = std::cos(glm::radians(settings.agentMaxSlope));
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  bool anyWalkable = false;
  for (NavMeshSurface* s : surfaces_) {
    int area = AreaFromName(s->area);
    if (area < 0) area = 0;
    verts.clear();
    normals.clear();
    s->AppendTriangles(verts, normals);
    for (size_t t = 0; t < normals.size(); ++t) {
      const glm::vec3* v = &verts[t * 3];
      // One infinite or NaN coordinate makes the whole sum non-finite, so a single test covers all
      // nine.
      const bool finite = std::isfinite(v[0].x + v[0].y + v[0].z + v[1].x + v[1].y + v[1].z + v[2].x + v[2].y + v[2].z);
      if (!finite) continue;  // a surface scaled to infinity would make a grid of no end
      glm::vec4 b(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
      for (int k = 0; k < 3; ++k) {
        // Recast rounds span tops up to the next cell; half a cell down makes that round to nearest.
        tris.verts.insert(tris.verts.end(), {v[k].x, v[k].y - settings.cellHeight * 0.5f, v[k].z});
        b = {std::min(b.x, v[k].x), std::min(b.y, v[k].z), std::max(b.z, v[k].x), std::max(b.w, v[k].z)};
        lo = glm::min(lo, v[k]);
        hi = glm::max(hi, v[k]);
      }
      tris.bounds.push_back(b);
      // Too steep and downward triangles stay in the list as unwalkable, so walls and undersides
      // still block the space they fill.
      const unsigned char a = normals[t].y >= walkableY ? RecastArea(area) : RC_NULL_AREA;
      tris.areas.push_back(a);
      anyWalkable = anyWalkable || a != RC_NULL_AREA;
    }
  }
  if (!anyWalkable) {
    stats_.buildMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return false;
  }

  NavBuildSettings s = settings;
  // A cell size of zero would divide by zero below. The caller's settings stay as they are; only
  // this copy is adjusted.
  s.cellSize = std::max(s.cellSize, 0.01f);
  s.cellHeight = std::max(s.cellHeight, 0.01f);
  s.tileCells = std::clamp(s.tileCells, 16, 1024);
  lo.y -= 1.0f;  // room under the lowest surface for its spans
  hi.y += s.agentHeight + 1.0f;
  int tw = 0, th = 0;
  float tileWorld = 0;
  // The tile grid must fit the 22 bits Detour shares between tiles and polygons (10 of them at least
  // for polygons); a huge level gets bigger tiles instead of failing.
  for (;;) {
    tileWorld = float(s.tileCells) * s.cellSize;
    tw = std::max(1, int(std::ceil((hi.x - lo.x) / tileWorld)));
    th = std::max(1, int(std::ceil((hi.z - lo.z) / tileWorld)));
    // With cells of 0.3 and 64-cell tiles, a level 2000 units square needs 105 x 105 = 11025
    // tiles, over the 4096 allowed; at 128 cells it needs 53 x 53 = 2809 and fits. The limit of
    // 1024 cells ends the loop in any case.
    if (long(tw) * long(th) <= (1l << 12) || s.tileCells >= 1024) break;
    s.tileCells *= 2;
  }
  // 6 tiles round up to 8 and take 3 bits, leaving 19 for polygons; 2809 tiles take 12 and leave
  // 10, which is 1024 polygons a tile.
  const int tileBits = std::min(int(dtIlog2(dtNextPow2(unsigned(tw * th)))), 12);
  const int polyBits = 22 - tileBits;

  dtNavMeshParams params{};
  // The same corner that tmin is counted from below, so a tile's index and its place in the world
  // agree.
  rcVcopy(params.orig, F(lo));
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  dt_->mesh = dtAllocNavMesh();
  if (!dt_->mesh || dtStatusFailed(dt_->mesh->init(&params))) {
    Log::Error("The navigation mesh could not be set up (" + std::to_string(tw) + " x " + std::to_string(th) +
               " tiles)");
    dt_->Free();
    return false;
  }
  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      const float tmin[3] = {lo.x + float(tx) * tileWorld, lo.y, lo.z + float(ty) * tileWorld};
      const float tmax[3] = {tmin[0] + tileWorld, hi.y, tmin[2] + tileWorld};
      int size = 0;
      unsigned char* data = BuildTile(tris, s, tmin, tmax, tx, ty, size);
      if (!data) continue;
      // With DT_TILE_FREE_DATA the mesh owns the block once the tile is added; after a failure it
      // is still ours and is freed here.
      if (dtStatusFailed(dt_->mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(data);
        continue;
      }
      ++stats_.tiles;
    }
  // The const reference picks the public getTile; the non-const overload is private in Detour.
  const dtNavMesh& mesh = *dt_->mesh;
  for (int i = 0; i < mesh.getMaxTiles(); ++i)
    if (const dtMeshTile* tile = mesh.getTile(i); tile && tile->header) stats_.polygons += tile->header->polyCount;

  dt_->query = dtAllocNavMeshQuery();
  // The size of the search node pool. A search that uses it up ends with the best partial path
  // found so far.
  if (!dt_->query || dtStatusFailed(dt_->query->init(dt_->mesh, 4096))) {
    Log::Error("The navigation mesh query could not be set up");
    dt_->Free();
    return false;
  }
  stats_.buildMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  char line[160];
  std::snprintf(line, sizeof line, "Navigation mesh: %d tiles, %d polygons from %d surfaces in %.1f ms", stats_.tiles,
                stats_.polygons, stats_.surfaces, stats_.buildMilliseconds);
  Log::Info(line);
  // A mesh without tiles counts as no mesh, so HasMesh is false and later calls stop early.
  if (stats_.tiles == 0) {
    dt_->Free();
    return false;
  }
  EnsureCrowd();
  return true;
}

bool NavWorld::SamplePosition(const glm::vec3& source, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = {};
  // Written as a negation so that NaN is refused along with zero and negative distances.
  if (!(maxDistance > 0) || !EnsureBuilt()) return false;
  dtQueryFilter filter;
  filter.setIncludeFlags(IncludeFlags(areaMask));
  filter.setExcludeFlags(0);
  const float ext[3] = {maxDistance, maxDistance, maxDistance};
  dtPolyRef ref = 0;
  float nearest[3];
  // The search succeeds even when the box holds no polygon; only the null ref tells.
  if (dtStatusFailed(dt_->query->findNearestPoly(F(source), ext, &filter, &ref, nearest)) || !ref) return false;
  const float d = glm::distance(V(nearest), source);
  // The search covers a box, the promise is a sphere: with maxDistance 2, a point offset by (1.5,
  // 0, 1.5) is inside the box but 2.12 away.
  if (d > maxDistance) return false;
  unsigned char area = 0;
  dt_->mesh->getPolyArea(ref, &area);
  hit.position = V(nearest);
  hit.distance = d;
  hit.area = int(area) - 1;
  hit.hit = true;
  return true;
}

// ---- the crowd ----

bool NavWorld::EnsureCrowd() {
  if (!HasMesh()) return false;
  const int need = int(agents_.size());
  // The crowd's neighbour grid has cells three radii wide: set up for the agents there are, not
  // for the largest any could be, so walkers only look at walkers near them.
  const float radius = std::max(kMinCrowdRadius, std::min(agentRadius_, kMaxAgentRadius));
  if (!dt_->crowd || dt_->crowdCapacity < need || dt_->crowdRadius < radius) {
    int capacity = std::max(kMinCrowd, dt_->crowdCapacity);
    while (capacity < need) capacity *= 2;
    dt_->FreeCrowd();
    dt_->crowd = dtAllocCrowd();
    if (!dt_->crowd || !dt_->crowd->init(capacity, radius, dt_->mesh)) {
      Log::Error("The navigation crowd could not be set up for " + std::to_string(capacity) + " agents");
      dt_->FreeCrowd();
      return false;
    }
    dt_->crowdCapacity = capacity;
    dt_->crowdRadius = radius;
    dt_->crowd->getEditableFilter(0)->setIncludeFlags(0xffff);
    dtObstacleAvoidanceParams oa;
    std::memcpy(&oa, dt_->crowd->getObstacleAvoidanceParams(0), sizeof oa);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 1;
    dt_->crowd->setObstacleAvoidanceParams(0, &oa);
    for (auto& r : agents_) {
      r->crowd = -1;
      r->pushedValid = false;
      r->failedPlace = false;
    }
  }
  for (auto& r : agents_)
    if (r->crowd < 0) AddToCrowd(*r);
  return true;
}

namespace {

dtCrowdAgentParams ParamsOf(const NavMeshAgent& a, bool hold) {
  dtCrowdAgentParams p{};
  p.radius = std::clamp(a.radius, 0.01f, kMaxAgentRadius);
  p.height = std::max(a.height, 0.01f);
  p.maxAcceleration = std::max(a.acceleration, 0.0f);
  p.maxSpeed = hold ? 0.0f : std::max(a.speed, 0.0f);
  // Neighbours and walls within four radii: twice what two walkers touching span, and the crowd's
  // grid (cells of three radii) looks at a few cells a walker instead of dozens.
  p.collisionQueryRange = p.radius * 4;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 1;
  // Avoidance sampling and separation are the costly parts of a crowd update; walkers spread over
  // pavements do well with turn anticipation and the crowd's own push apart when they touch.
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  return p;
}

// Along the agent's corners, then straight on to the path's end when the corners stop short of it.
float CornerDistance(const dtCrowdAgent& ag, const glm::vec3& end) {
  // Corners 3 and then 4 units on give 7 when the last is flagged as the path's end. The crowd
  // keeps just a few corners, so on a long winding path the straight rest makes the result too
  // short until the agent gets closer.
  glm::vec3 at = V(ag.npos);
  float d = 0;
  for (int i = 0; i < ag.ncorners; ++i) {
    const glm::vec3 c = V(&ag.cornerVerts[i * 3]);
    d += glm::distance(at, c);
    at = c;
  }
  if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) d += glm::distance(at, end);
  return d;
}

bool SameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
  // The other fields are constants or multiples of the radius, so these four decide. A new field
  // taken from the agent must be compared here too.
  return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
         a.maxSpeed == b.maxSpeed;
}

}  // namespace

void NavWorld::AddToCrowd(AgentRecord& r) {
  if (!dt_->crowd) return;
  NavMeshAgent& a = *r.agent;
  // From the object's origin down to the level of its feet; WriteTransform adds the offset back.
  const glm::vec3 at = a.transform().Position() - glm::vec3(0, a.baseOffset, 0);
  // EnsureCrowd and Step both come here for unplaced agents each frame; this spares the search
  // until the object has moved.
  if (r.failedPlace && glm::distance(at, r.failedAt) < 1e-3f) return;
  dtPolyRef ref = 0;
  float nearest[3];
  if (dtStatusFailed(dt_->query->findNearestPoly(F(at), kPlaceExtents, &dt_->all, &ref, nearest)) || !ref) {
    r.failedPlace = true;
    r.failedAt = at;
    LogOnce("offmesh:" + a.gameObject().Path(), LogLevel::Warning,
            "NavMeshAgent on " + a.gameObject().Path() + " is not close enough to the navigation mesh to walk");
    return;
  }
  r.failedPlace = false;
  const dtCrowdAgentParams p = ParamsOf(a, r.stopped);
  const int idx = dt_->crowd->addAgent(nearest, &p);
  if (idx < 0) {
    LogOnce("crowdfull", LogLevel::Error, "The navigation crowd is full; some agents stand still");
    return;
  }
  r.crowd = idx;
  r.pushed = p;
  r.pushedValid = true;
  // Snaps the object onto the mesh and records that position, so the next Step does not take the
  // snap for a teleport. A dt of 0 leaves the rotation alone.
  WriteTransform(r, 0);
  // A path from before the mesh or crowd was replaced, or from before a warp, starts again from
  // the new place; if that fails the request is given up.
  if (r.hasPath && !PlanPath(r, r.destination)) {
    r.hasPath = false;
    r.remaining = 0;
  }
}

bool NavWorld::PlanPath(AgentRecord& r, const glm::vec3& target) {
  if (r.crowd < 0) return false;
  dtCrowdAgent* ag = dt_->crowd->getEditableAgent(r.crowd);
  const dtQueryFilter* filter = dt_->crowd->getFilter(ag->params.queryFilterType);
  const dtPolyRef start = ag->corridor.getFirstPoly();
  if (!start) return false;
  ++pathSearches_;
  dtPolyRef end = 0;
  float endPos[3];
  if (dtStatusFailed(dt_->query->findNearestPoly(F(target), kTargetExtents, filter, &end, endPos)) || !end)
    return false;
  dtPolyRef path[kMaxPath];
  int n = 0;
  if (dtStatusFailed(dt_->query->findPath(start, end, ag->npos, endPos, filter, path, &n, kMaxPath)) || n == 0)
    return false;
  const bool partial = path[n - 1] != end;
  if (partial) dt_->query->closestPointOnPoly(path[n - 1], endPos, endPos, nullptr);
  // The whole path now, instead of the crowd's queued search over the next frames.
  ag->corridor.setCorridor(endPos, path, n);
  ag->boundary.reset();
  ag->partial = partial;
  ag->targetState = DT_CROWDAGENT_TARGET_VALID;
  ag->targetRef = path[n - 1];
  dtVcopy(ag->targetPos, endPos);
  ag->targetPathqRef = DT_PATHQ_INVALID;
  ag->targetReplan = false;
  ag->targetReplanTime = 0;
  r.target = V(endPos);
  UpdateCorners(r);
  r.remaining = CornerDistance(*ag, r.target);
  return true;
}

void NavWorld::UpdateCorners(AgentRecord& r) {
  dtCrowdAgent* ag = dt_->crowd->getEditableAgent(r.crowd);
  ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                          DT_CROWDAGENT_MAX_CORNERS, dt_->query,
                                          dt_->crowd->getFilter(ag->params.queryFilterType));
}

void NavWorld::PushParams(AgentRecord& r, bool force) {
  const NavMeshAgent& a = *r.agent;
  // Uses the distance from the last Step or plan. A new destination further off therefore releases
  // the hold at the next push.
  const bool hold = r.stopped || (r.hasPath && r.remaining <= a.stoppingDistance);
  const dtCrowdAgentParams p = ParamsOf(a, hold);
  if (!force && r.pushedValid && SameParams(p, r.pushed)) return;
  dt_->crowd->updateAgentParameters(r.crowd, &p);
  r.pushed = p;
  r.pushedValid = true;
  // Without this the agent would slow down by its acceleration and slide past the stopping point.
  if (hold) dtVset(dt_->crowd->getEditableAgent(r.crowd)->vel, 0, 0, 0);
}

void NavWorld::WriteTransform(AgentRecord& r, float dt) {
  NavMeshAgent& a = *r.agent;
  const dtCrowdAgent* ag = dt_->crowd->getAgent(r.crowd);
  Transform& t = a.transform();
  if (a.updatePosition) {
    r.written = V(ag->npos) + glm::vec3(0, a.baseOffset, 0);
    t.SetPosition(r.written);
  }
  if (a.updateRotation && dt > 0) {
    const glm::vec2 v(ag->vel[0], ag->vel[2]);
    // At very low speed the direction is mostly jitter, so the object keeps its facing.
    if (glm::length(v) > 0.05f) {
      const glm::vec3 f = t.Forward();
      const float current = glm::degrees(std::atan2(f.x, f.z));
      const float wanted = glm::degrees(std::atan2(v.x, v.y));
      // Wraps to the short way round: from 170 to -170 is -340, which becomes a turn of 20.
      float turn = std::remainder(wanted - current, 360.0f);
      const float most = std::max(a.angularSpeed, 0.0f) * dt;
      // At 120 degrees a second and a dt of 0.1 the turn is at most 12, so the 20 above takes two
      // steps.
      turn = std::clamp(turn, -most, most);
      // Built from yaw alone, so any pitch or roll on the object is lost.
      t.SetRotation(glm::angleAxis(glm::radians(current + turn), glm::vec3(0, 1, 0)));
    }
  }
}

void NavWorld::SetFocus(const GameObject* focus) { focus_ = focus; }

void NavWorld::Step(float dt) {
  if (agents_.empty() || !(dt > 0)) return;
  if (!EnsureBuilt() || !EnsureCrowd()) return;
  const auto start = std::chrono::steady_clock::now();
  // Near the focus (the player's bus) every agent moves every frame; further away, an eighth of
  // them a frame, each by eight frames' time, in a second crowd update of their own.
  const GameObject* focus = focus_.Get();
  const glm::vec3 centre = focus ? focus->transform().Position() : glm::vec3(0);
  const float near2 = kFocusRadius * kFocusRadius;
  const int phase = int(farPhase_++ % kFarEvery);
  bool anyFar = false, anyNear = false;
  close_.clear();
  for (size_t i = 0; i < agents_.size(); ++i) {
    AgentRecord& r = *agents_[i];
    if (!focus) close_.push_back(r.agent);
    else if (const glm::vec3 d = r.written - centre; d.x * d.x + d.z * d.z <= kCloseRadius * kCloseRadius)
      close_.push_back(r.agent);
    if (r.crowd < 0) {
      AddToCrowd(r);  // it may have been moved onto the mesh
      if (r.crowd < 0) continue;
    }
    const NavMeshAgent& a = *r.agent;
    r.lod = AgentRecord::Lod::Near;
    if (focus) {
      const glm::vec3 d = r.written - centre;
      if (d.x * d.x + d.z * d.z > near2)
        r.lod = int(i % kFarEvery) == phase ? AgentRecord::Lod::FarNow : AgentRecord::Lod::FarLater;
    }
    if (r.lod == AgentRecord::Lod::FarLater) continue;
    // Game code moved the object: the agent goes with it.
    if (a.updatePosition && glm::distance(a.transform().Position(), r.written) > 1e-3f) {
      Warp(*r.agent, a.transform().Position());
      if (r.crowd < 0) continue;
    }
    PushParams(r, false);
    (r.lod == AgentRecord::Lod::Near ? anyNear : anyFar) = true;
  }
  // Agents left out of an update are switched off in the crowd for it, and on again after.
  auto only = [&](AgentRecord::Lod lod) {
    for (auto& rp : agents_)
      if (rp->crowd >= 0) dt_->crowd->getEditableAgent(rp->crowd)->active = rp->lod == lod;
  };
  if (!focus) {
    dt_->crowd->update(dt, nullptr);
  } else {
    if (anyNear) {
      only(AgentRecord::Lod::Near);
      dt_->crowd->update(dt, nullptr);
    }
    if (anyFar) {
      only(AgentRecord::Lod::FarNow);
      dt_->crowd->update(dt * kFarEvery, nullptr);
    }
    for (auto& rp : agents_)
      if (rp->crowd >= 0) dt_->crowd->getEditableAgent(rp->crowd)->active = true;
  }
  for (auto& rp : agents_) {
    AgentRecord& r = *rp;
    if (r.crowd < 0 || r.lod == AgentRecord::Lod::FarLater) continue;
    WriteTransform(r, r.lod == AgentRecord::Lod::FarNow ? dt * kFarEvery : dt);
    // The crowd found these corners this update, before it moved the agent: close enough.
    if (r.hasPath) r.remaining = CornerDistance(*dt_->crowd->getAgent(r.crowd), r.target);
  }
  lastCrowdMicros_ = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// ---- agents ----

NavWorld::AgentRecord* NavWorld::Record(const NavMeshAgent& agent) {
  return agent.slot_ >= 0 && agent.slot_ < int(agents_.size()) ? agents_[size_t(agent.slot_)].get() : nullptr;
}

const NavWorld::AgentRecord* NavWorld::Record(const NavMeshAgent& agent) const {
  return agent.slot_ >= 0 && agent.slot_ < int(agents_.size()) ? agents_[size_t(agent.slot_)].get() : nullptr;
}

void NavWorld::AddAgent(NavMeshAgent& agent) {
  if (Record(agent)) return;
  auto r = std::make_unique<AgentRecord>();
  r->agent = &agent;
  r->written = agent.transform().Position();
  agent.slot_ = int(agents_.size());
  agents_.push_back(std::move(r));
  close_.reserve(agents_.size());  // room as agents come, none made in a played frame
  agentRadius_ = std::max(agentRadius_, agent.radius);
  // Placed on the mesh at once when there is one, so a Start right after can send it off.
  if (!dirty_ && HasMesh()) EnsureCrowd();
}

void NavWorld::RemoveAgent(NavMeshAgent& agent) {
  AgentRecord* r = Record(agent);
  if (!r) return;
  if (r->crowd >= 0 && dt_->crowd) dt_->crowd->removeAgent(r->crowd);
  agents_.erase(agents_.begin() + agent.slot_);
  agent.slot_ = -1;
  std::erase(close_, &agent);
  // The crowd is set up for the agents there are, not for one of an earlier scene.
  agentRadius_ = 0;
  for (size_t i = 0; i < agents_.size(); ++i) {
    agents_[i]->agent->slot_ = int(i);
    agentRadius_ = std::max(agentRadius_, agents_[i]->agent->radius);
  }
}

bool NavWorld::SetDestination(NavMeshAgent& agent, const glm::vec3& target) {
  AgentRecord* r = Record(agent);
  if (!r || !EnsureBuilt() || !EnsureCrowd() || r->crowd < 0) return false;
  if (!PlanPath(*r, target)) return false;
  r->hasPath = true;
  // The point as asked is kept for later replanning, since a new mesh may come closer to it;
  // Destination reports r.target instead.
  r->destination = target;
  return true;
}

void NavWorld::ResetPath(NavMeshAgent& agent) {
  AgentRecord* r = Record(agent);
  if (!r) return;
  r->hasPath = false;
  r->remaining = 0;
  if (r->crowd >= 0) dt_->crowd->resetMoveTarget(r->crowd);
}

bool NavWorld::Warp(NavMeshAgent& agent, const glm::vec3& position) {
  AgentRecord* r = Record(agent);
  if (!r) return false;
  // Without a mesh the call ends before the object is moved.
  if (!EnsureBuilt() || !EnsureCrowd()) return false;
  if (r->crowd >= 0) {
    dt_->crowd->removeAgent(r->crowd);
    r->crowd = -1;
  }
  // The object is moved even when the placement then fails; it stays at `position`, off the crowd,
  // and the result is false.
  agent.transform().SetPosition(position);
  r->written = position;
  r->failedPlace = false;
  AddToCrowd(*r);
  return r->crowd >= 0;
}

glm::vec3 NavWorld::Destination(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  return r && r->hasPath ? r->target : agent.transform().Position();
}

bool NavWorld::HasPath(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  // hasPath alone may be a request waiting for the agent to be placed again.
  return r && r->hasPath && r->crowd >= 0;
}

bool NavWorld::OnMesh(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  return r && r->crowd >= 0;
}

float NavWorld::RemainingDistance(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  return r && r->hasPath && r->crowd >= 0 ? r->remaining : 0.0f;
}

glm::vec3 NavWorld::DesiredVelocity(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  if (!r || r->crowd < 0 || r->stopped) return glm::vec3(0);
  return V(dt_->crowd->getAgent(r->crowd)->dvel);
}

glm::vec3 NavWorld::Velocity(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  if (!r || r->crowd < 0) return glm::vec3(0);
  return V(dt_->crowd->getAgent(r->crowd)->vel);
}

void NavWorld::SetVelocity(NavMeshAgent& agent, const glm::vec3& v) {
  AgentRecord* r = Record(agent);
  if (!r || r->crowd < 0 || r->stopped) return;
  dtVcopy(dt_->crowd->getEditableAgent(r->crowd)->vel, F(v));
}

bool NavWorld::Stopped(const NavMeshAgent& agent) const {
  const AgentRecord* r = Record(agent);
  return r && r->stopped;
}

void NavWorld::SetStopped(NavMeshAgent& agent, bool stopped) {
  AgentRecord* r = Record(agent);
  if (!r || r->stopped == stopped) return;
  r->stopped = stopped;
  // Off the mesh there is nothing to push; AddToCrowd reads the flag when it places the agent.
  if (r->crowd >= 0) PushParams(*r, true);
}

}  // namespace engine
