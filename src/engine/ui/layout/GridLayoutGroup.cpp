/*
 * Arranges children in equal cells, in three steps that build on each other. The layout inputs
 * come first: the width from the number of columns, then the height from the number of rows, which
 * in the flexible case depends on the current width. The horizontal layout pass only sizes the
 * children; the vertical pass places them on both axes, once width and height are both known. All
 * steps work on the child list and cell settings held by the group.
 */
#include "engine/ui/layout/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// Cells of `cell` with `spacing` between them that fit in `room`; at least one. A cell pitch
// of zero or less fits without end.
int CellsThatFit(float room, float cell, float spacing) {
  if (cell + spacing <= 0) return INT_MAX;
  // A row of n cells has only n - 1 gaps, so one spacing is added to the room before dividing:
  // room 320, cell 100 and spacing 10 give 330 / 110 = 3. The small extra keeps an exact fit from
  // losing a cell to float rounding.
  const double n = std::floor((room + spacing + 0.001f) / (cell + spacing));
  // Clamped while still a double, because converting an out-of-range value to int is undefined.
  // Negative room ends up as 1.
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(INT_MAX)));
}
// Rounds up, so 7 children in rows of 3 need 3 rows. Testing the remainder avoids the overflow
// that a + b - 1 would cause when b is INT_MAX, a value CellsThatFit can return.
int CeilDiv(int a, int b) { return b <= 0 ? a : a / b + (a % b > 0 ? 1 : 0); }
}  // namespace

// The lower bound of 1 keeps the count usable as a divisor when cells are placed.
void GridLayoutGroup::SetConstraintCount(int v) { SetProperty(constraintCount_, std::max(1, v)); }

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const int count = static_cast<int>(rectChildren_.size());
  int minColumns, preferredColumns;
  if (constraint_ == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = constraintCount_;
  } else if (constraint_ == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilDiv(count, constraintCount_);
  } else {
    minColumns = 1;
    // Prefers a roughly square grid: 10 children give a root of about 3.16, hence 4 columns. The
    // minimum stays at a single column.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  }
  const float pad = static_cast<float>(padding()->horizontal());
  // Each column is counted with a gap, then the one after the last column is taken off: padding 20
  // and 3 columns of 100 with spacing 10 give 20 + 330 - 10 = 340.
  SetLayoutInputForAxis(pad + (cellSize_.x + spacing_.x) * minColumns - spacing_.x,
                        pad + (cellSize_.x + spacing_.x) * preferredColumns - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const int count = static_cast<int>(rectChildren_.size());
  int minRows;
  if (constraint_ == Constraint::FixedColumnCount) {
    minRows = CeilDiv(count, constraintCount_);
  } else if (constraint_ == Constraint::FixedRowCount) {
    minRows = constraintCount_;
  } else {
    RectTransform* rt = rectTransform();
    // Reads the width as it stands now, so the horizontal layout must be done before this runs, or
    // the rows are counted for a stale width.
    const float width = rt ? rt->rect().width : 0;
    const int columns =
        CellsThatFit(width - static_cast<float>(padding()->horizontal()), cellSize_.x, spacing_.x);
    minRows = CeilDiv(count, columns);
  }
  const float space =
      static_cast<float>(padding()->vertical()) + (cellSize_.y + spacing_.y) * minRows - spacing_.y;
  // Minimum and preferred height are equal, since the row count is already settled.
  SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const int count = static_cast<int>(rectChildren_.size());
  if (axis == 0) {
    // Sizes only on the horizontal pass; positions need the vertical sizes too.
    for (RectTransform* child : rectChildren_) {
      // Both anchors share one point, so the size delta set below is the child's full size,
      // whatever the parent measures.
      child->SetAnchorMin({0, 1});
      child->SetAnchorMax({0, 1});
      child->SetSizeDelta(cellSize_);
    }
    return;
  }
  // Besides saving work, this keeps the clamps below valid: their upper bound is count or a
  // quotient of it, and must not fall under 1.
  if (count == 0) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const float width = rt->rect().width, height = rt->rect().height;
  int cellsX = 1, cellsY = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    cellsX = constraintCount_;
    // When the children do not fill more than one line, the other count stays at its initial 1.
    if (count > cellsX) cellsY = CeilDiv(count, cellsX);
  } else if (constraint_ == Constraint::FixedRowCount) {
    cellsY = constraintCount_;
    if (count > cellsY) cellsX = CeilDiv(count, cellsY);
  } else {
    cellsX =
        CellsThatFit(width - static_cast<float>(padding()->horizontal()), cellSize_.x, spacing_.x);
    cellsY =
        CellsThatFit(height - static_cast<float>(padding()->vertical()), cellSize_.y, spacing_.y);
  }
  // Depends on the numeric order of the corners: an odd value mirrors the columns, and 2 or 3
  // mirrors the rows.
  const int cornerX = static_cast<int>(startCorner_) % 2;
  const int cornerY = static_cast<int>(startCorner_) / 2;
  int perMainAxis, actualX, actualY;
  if (startAxis_ == Axis::Horizontal) {
    // perMainAxis is where a line wraps, while actualX and actualY are the cells taken up. With 5
    // children and room for 3 by 4 cells, lines wrap at 3 and the block is 3 by 2.
    perMainAxis = cellsX;
    actualX = std::clamp(cellsX, 1, count);
    actualY = std::clamp(cellsY, 1, CeilDiv(count, perMainAxis));
  } else {
    perMainAxis = cellsY;
    actualY = std::clamp(cellsY, 1, count);
    actualX = std::clamp(cellsX, 1, CeilDiv(count, perMainAxis));
  }
  const float requiredX = actualX * cellSize_.x + (actualX - 1) * spacing_.x;
  const float requiredY = actualY * cellSize_.y + (actualY - 1) * spacing_.y;
  // The offsets are asked for the occupied block, not for all the cells that would fit, so a
  // partly filled grid is aligned by what it shows.
  const float startX = GetStartOffset(0, requiredX);
  const float startY = GetStartOffset(1, requiredY);
  for (int i = 0; i < count; ++i) {
    int x, y;
    if (startAxis_ == Axis::Horizontal) {
      x = i % perMainAxis;
      y = i / perMainAxis;
    } else {
      x = i / perMainAxis;
      y = i % perMainAxis;
    }
    // Mirrors within the occupied block. With 3 columns, child 3 starts at x = 0, y = 1; a
    // right-hand corner moves it to x = 2, which is 220 from startX at a pitch of 110.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    SetChildAlongAxis(rectChildren_[i], 0, startX + (cellSize_.x + spacing_.x) * x, cellSize_.x);
    SetChildAlongAxis(rectChildren_[i], 1, startY + (cellSize_.y + spacing_.y) * y, cellSize_.y);
  }
}

// Properties are bound to their setters, so a constraintCount written through reflection is also
// raised to at least 1.
GS_REGISTRATION {
  using G = GridLayoutGroup;
  reflect::ClassBuilder<G::Corner>("Corner")
      .Outer<G>()
      .Doc("The corner a grid starts filling from")
      .Enum("UpperLeft", G::Corner::UpperLeft)
      .Enum("UpperRight", G::Corner::UpperRight)
      .Enum("LowerLeft", G::Corner::LowerLeft)
      .Enum("LowerRight", G::Corner::LowerRight);
  reflect::ClassBuilder<G::Axis>("Axis")
      .Outer<G>()
      .Doc("Whether a grid fills rows (Horizontal) or columns (Vertical) first")
      .Enum("Horizontal", G::Axis::Horizontal)
      .Enum("Vertical", G::Axis::Vertical);
  reflect::ClassBuilder<G::Constraint>("Constraint")
      .Outer<G>()
      .Doc("Whether a grid fixes its column or row count or fits as many as there is room for")
      .Enum("Flexible", G::Constraint::Flexible)
      .Enum("FixedColumnCount", G::Constraint::FixedColumnCount)
      .Enum("FixedRowCount", G::Constraint::FixedRowCount);
  reflect::ClassBuilder<G>("GridLayoutGroup")
      .Doc("Lays its children out in a grid of equal cells, filled from a chosen corner")
      .Property("cellSize", &G::cellSize, &G::SetCellSize)
      .Serialized()
      .Doc("The size of every cell, in canvas units")
      .Property("spacing", &G::spacing, &G::SetSpacing)
      .Serialized()
      .Doc("The gaps between columns (x) and rows (y)")
      .Property("startCorner", &G::startCorner, &G::SetStartCorner)
      .Serialized()
      .Doc("The corner the first child goes in")
      .Property("startAxis", &G::startAxis, &G::SetStartAxis)
      .Serialized()
      .Doc("Whether rows or columns are filled first")
      .Property("constraint", &G::constraint, &G::SetConstraint)
      .Serialized()
      .Doc("Whether the column or row count is fixed or follows from the room there is")
      .Property("constraintCount", &G::constraintCount, &G::SetConstraintCount)
      .Serialized()
      .Doc("The fixed number of columns or rows (at least 1)");
}

}  // namespace engine
