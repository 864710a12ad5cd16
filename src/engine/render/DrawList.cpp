/*
 * Keeps one process-wide list of producers and turns it into a frame's draw list. Producers run in
 * ascending order, and the commands of each group of equal order are sorted by key before the next
 * group runs. The revision query walks the same list, so a caller can tell whether a rebuild is
 * needed.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <stdexcept>

namespace engine::render {

namespace {

struct Entry {
  int id;
  int order;
  Producer fn;
  ProducerRevision revision;
};

struct Producers {
  std::vector<Entry> list;  // sorted by order; equal orders keep the order they were added
  int nextId = 1;
};

Producers& P() {
  static Producers p;
  return p;
}

}  // namespace

int AddProducer(int order, Producer producer, ProducerRevision revision) {
  if (!producer) throw std::invalid_argument("render::AddProducer: empty producer");
  Producers& p = P();
  int id = p.nextId++;
  auto at = std::upper_bound(p.list.begin(), p.list.end(), order,
                             [](int o, const Entry& e) { return o < e.order; });
  p.list.insert(at, Entry{id, order, std::move(producer), std::move(revision)});
  return id;
}

void RemoveProducer(int id) {
  std::erase_if(P().list, [id](const Entry& e) { return e.id == id; });
}

void BuildFrame(DrawList& list, int width, int height) {
  list.Clear();
  list.width = width;
  list.height = height;
  list.clearColor = PackColor(0, 0, 0, 1);
  // A copy: a producer may add or remove producers while the frame is built.
  std::vector<Entry> snapshot = P().list;
  for (size_t i = 0; i < snapshot.size();) {
    const size_t first = list.commands.size();
    size_t j = i;
    for (; j < snapshot.size() && snapshot[j].order == snapshot[i].order; ++j) snapshot[j].fn(list);
    // Sorting starts at this group's first command: with producer orders 0, 0 and 10, the first
    // two interleave by key and the third's commands follow both.
    std::stable_sort(list.commands.begin() + ptrdiff_t(first), list.commands.end(),
                     [](const DrawCmd& a, const DrawCmd& b) { return a.key.DrawsBefore(b.key); });
    i = j;
  }
}

bool FrameRevisions(std::vector<uint64_t>& out) {
  out.clear();
  for (const Entry& e : P().list) {
    if (!e.revision) return false;
    // The id goes in beside the revision, so swapping one producer for another changes the result
    // even if their numbers agree.
    out.push_back(uint64_t(e.id));
    out.push_back(e.revision());
  }
  return true;
}

}  // namespace engine::render
