#include <gtest/gtest.h>

#include <string>

#include "engine/render/DrawList.h"

namespace {

using engine::render::AddProducer;
using engine::render::BuildFrame;
using engine::render::DrawList;
using engine::render::RemoveProducer;

// Producers run in ascending order, equal orders in the order they were added; a removed
// one no longer runs, and one added while a frame is built waits for the next frame.
TEST(DrawList, ProducersRunInOrderAndCanBeRemoved) {
  std::string trace;
  int late = 0;
  auto mark = [&trace](char c) { return [&trace, c](DrawList&) { trace += c; }; };
  int ids[] = {AddProducer(5, mark('a')), AddProducer(-100, mark('b')), AddProducer(5, mark('c')),
               AddProducer(7, mark('d')), AddProducer(5, mark('e'))};
  int adder = AddProducer(6, [&](DrawList&) {
    if (!late) late = AddProducer(-200, mark('z'));
  });

  DrawList list;
  BuildFrame(list, 10, 20);
  EXPECT_EQ(trace, "baced");
  trace.clear();
  RemoveProducer(ids[2]);
  BuildFrame(list, 10, 20);
  EXPECT_EQ(trace, "zbaed");

  RemoveProducer(adder);
  RemoveProducer(late);
  for (int id : ids) RemoveProducer(id);
  trace.clear();
  BuildFrame(list, 1, 1);
  EXPECT_EQ(trace, "");
}

TEST(DrawList, BuildFrameStartsFromAnEmptyListOfTheTargetSize) {
  DrawList list;
  list.vertices.resize(3);
  list.indices.resize(3);
  list.commands.resize(1);
  list.clearColor = 0;
  int seen = 0;
  int id = AddProducer(0, [&](DrawList& l) {
    EXPECT_TRUE(l.vertices.empty() && l.indices.empty() && l.commands.empty());
    EXPECT_EQ(l.width, 64);
    EXPECT_EQ(l.height, 32);
    EXPECT_EQ(l.clearColor, engine::render::PackColor(0, 0, 0, 1));
    ++seen;
  });
  BuildFrame(list, 64, 32);
  RemoveProducer(id);
  EXPECT_EQ(seen, 1);
  EXPECT_THROW(AddProducer(0, nullptr), std::invalid_argument);
}

}  // namespace
