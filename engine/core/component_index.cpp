// The per-type and per-tag lists of a world.
#include "engine/core/component_index.h"

#include <algorithm>

namespace engine {

// Inserts by serial, so a query walks its buckets in the order their types first appeared even
// when one is matched late: with serials 0 and 2 present, 1 lands between them.
void ComponentIndex::AddBucket(detail::TypeQuery& query, detail::TypeBucket& bucket) {
  auto at = std::upper_bound(query.buckets.begin(), query.buckets.end(), &bucket,
                             [](const detail::TypeBucket* a, const detail::TypeBucket* b) { return a->serial < b->serial; });
  query.buckets.insert(at, &bucket);
}

detail::TypeBucket& ComponentIndex::BucketFor(Component& c) {
  const std::type_index type(typeid(c));
  auto it = buckets_.find(type);
  if (it != buckets_.end()) return *it->second;
  // The serial is the map's size before the insert, so the first type gets 0. Buckets are not
  // erased here, which keeps serials unique.
  auto bucket = std::make_unique<detail::TypeBucket>(type, static_cast<uint32_t>(buckets_.size()));
  detail::TypeBucket& ref = *bucket;
  buckets_.emplace(type, std::move(bucket));
  // A new concrete type: every query made so far learns whether it counts.
  for (auto& [key, query] : queries_)
    if (query->isA(&c)) AddBucket(*query, ref);
  return ref;
}

const detail::TypeQuery& ComponentIndex::MakeQuery(std::type_index key, bool (*isA)(const Component*)) {
  auto query = std::make_unique<detail::TypeQuery>();
  query->isA = isA;
  for (auto& [type, bucket] : buckets_) {
    if (Component* sample = bucket->all.First()) {
      if (isA(sample)) AddBucket(*query, *bucket);
    } else {
      // An empty bucket has no component to run the cast on, so the question waits for Attach. The
      // raw pointer stays valid because the query lives on the heap behind a unique_ptr.
      bucket->untested.push_back(query.get());  // tested when the bucket next gets a member
    }
  }
  detail::TypeQuery& ref = *query;
  queries_.emplace(key, std::move(query));
  return ref;
}

void ComponentIndex::Attach(Component& c) {
  ENGINE_ASSERT(!c.bucket_, "a component was indexed twice: " + c.DebugName());
  detail::TypeBucket& bucket = BucketFor(c);
  ++changes_;
  c.bucket_ = &bucket;
  bucket.all.Add(c);
  // The enabled list has room for every component of the type attached: switching on what a
  // scene loaded switched off (a cab's dashboard at the intro's hand-over) allocates nothing.
  bucket.enabled.Reserve(bucket.all.Items().size());
  if (!bucket.untested.empty()) {
    for (detail::TypeQuery* q : bucket.untested)
      if (q->isA(&c)) AddBucket(*q, bucket);
    bucket.untested.clear();
  }
}

void ComponentIndex::Detach(Component& c) {
  if (!c.bucket_) return;
  ++changes_;
  c.bucket_->enabled.Remove(c, walks == 0);
  c.bucket_->all.Remove(c, walks == 0);
  c.bucket_ = nullptr;
}

void ComponentIndex::SetEnabled(Component& c, bool on) {
  ENGINE_ASSERT(c.bucket_, "enable state of a component that is not indexed: " + c.DebugName());
  ++changes_;
  if (on) {
    if (!c.bucket_->enabled.Contains(c)) c.bucket_->enabled.Add(c, walks == 0);
  } else {
    c.bucket_->enabled.Remove(c, walks == 0);
  }
}

void ComponentIndex::TagObject(GameObject& go) {
  auto it = tags_.find(go.tag_);
  if (it == tags_.end()) it = tags_.emplace(go.tag_, ObjectList{}).first;
  it->second.Add(go);
}

// Finds the list through the object's current tag, so it has to run before tag_ changes.
void ComponentIndex::UntagObject(GameObject& go) {
  if (go.tagSlot_ == kNoSlot) return;
  auto it = tags_.find(go.tag_);
  ENGINE_ASSERT(it != tags_.end(), "a tagged object's tag list is missing: " + go.Path());
  it->second.Remove(go, walks == 0);
}

}  // namespace engine
