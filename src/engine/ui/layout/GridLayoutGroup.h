// Lays its children out in a grid of equal cells, filling rows or columns from a chosen
// corner; the number of columns or rows can be fixed, or follow from the room there is.
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace engine {

class GridLayoutGroup : public LayoutGroup {
  GS_OBJECT(GridLayoutGroup, LayoutGroup)

 public:
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Vector2 cellSize() const { return cellSize_; }
  void SetCellSize(Vector2 v) { SetProperty(cellSize_, v); }
  Vector2 spacing() const { return spacing_; }
  void SetSpacing(Vector2 v) { SetProperty(spacing_, v); }
  Corner startCorner() const { return startCorner_; }
  void SetStartCorner(Corner v) { SetProperty(startCorner_, v); }
  Axis startAxis() const { return startAxis_; }
  void SetStartAxis(Axis v) { SetProperty(startAxis_, v); }
  Constraint constraint() const { return constraint_; }
  void SetConstraint(Constraint v) { SetProperty(constraint_, v); }
  int constraintCount() const { return constraintCount_; }
  void SetConstraintCount(int v);  // at least 1

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void SetCellsAlongAxis(int axis);

  Vector2 cellSize_{100, 100};
  Vector2 spacing_{0, 0};
  Corner startCorner_ = Corner::UpperLeft;
  Axis startAxis_ = Axis::Horizontal;
  Constraint constraint_ = Constraint::Flexible;
  int constraintCount_ = 2;
};

}  // namespace engine
