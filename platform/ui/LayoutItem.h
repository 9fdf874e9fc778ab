#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutAnchor.h"

namespace vorlane::platform {

class View;

// What a constraint can relate: a view or a layout guide. Both are owned through
// std::shared_ptr; the anchors need that (they are built from shared_from_this()), so do
// not ask an item for anchors from inside its constructor. Main thread only.
class LayoutItem {
 public:
  virtual ~LayoutItem() = default;

  // The view in whose coordinates layoutRect() is given: a view itself, or the view that
  // owns a guide. nullptr for a guide whose view is gone.
  virtual std::shared_ptr<View> owningView() const = 0;
  // The item's rectangle in its owning view's coordinates: a view's bounds, a guide's frame.
  virtual CGRect layoutRect() const = 0;

  LayoutXAxisAnchor leadingAnchor() const { return {weakItem(), LayoutAttribute::Leading}; }
  LayoutXAxisAnchor trailingAnchor() const { return {weakItem(), LayoutAttribute::Trailing}; }
  LayoutXAxisAnchor centerXAnchor() const { return {weakItem(), LayoutAttribute::CenterX}; }
  LayoutYAxisAnchor topAnchor() const { return {weakItem(), LayoutAttribute::Top}; }
  LayoutYAxisAnchor bottomAnchor() const { return {weakItem(), LayoutAttribute::Bottom}; }
  LayoutYAxisAnchor centerYAnchor() const { return {weakItem(), LayoutAttribute::CenterY}; }
  LayoutDimension widthAnchor() const { return {weakItem(), LayoutAttribute::Width}; }
  LayoutDimension heightAnchor() const { return {weakItem(), LayoutAttribute::Height}; }

  // The active constraints that involve this item, wherever they are held.
  std::vector<std::shared_ptr<LayoutConstraint>> constraintsInvolving() const;

 protected:
  LayoutItem() = default;
  virtual std::weak_ptr<LayoutItem> weakItem() const = 0;

 private:
  friend class LayoutConstraint;
  // Every constraint that named this item when it was attached to a holder; entries that
  // went inactive or away are skipped and pruned.
  std::vector<std::weak_ptr<LayoutConstraint>> involving_;
};

// A rectangle of a view to lay other views out against. The only guide of this view
// system is a view's safe-area guide: the view's bounds inset by its safe-area insets.
class LayoutGuide : public LayoutItem, public std::enable_shared_from_this<LayoutGuide> {
 public:
  std::shared_ptr<View> owningView() const override { return owningView_.lock(); }
  // The guide's rectangle in its owning view's coordinates; empty once the view is gone.
  CGRect layoutRect() const override;
  CGRect layoutFrame() const { return layoutRect(); }

 protected:
  std::weak_ptr<LayoutItem> weakItem() const override {
    return std::const_pointer_cast<LayoutGuide>(shared_from_this());
  }

 private:
  friend class View;
  explicit LayoutGuide(std::weak_ptr<View> owningView) : owningView_(std::move(owningView)) {}
  std::weak_ptr<View> owningView_;
};

}  // namespace vorlane::platform
