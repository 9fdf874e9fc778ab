#pragma once

#include <memory>
#include <vector>

namespace vorlane::platform {

class LayoutItem;
class View;

// Leading and trailing are the left and right edges (the view system lays out left to
// right only).
enum class LayoutAttribute {
  NotAnAttribute,
  Leading,
  Trailing,
  Top,
  Bottom,
  Width,
  Height,
  CenterX,
  CenterY,
};

enum class LayoutRelation { LessThanOrEqual, Equal, GreaterThanOrEqual };

// One relation between two layout items (views or layout guides):
//   firstItem.firstAttribute  <relation>  secondItem.secondAttribute * multiplier + constant
// A constraint without a second item (a fixed width or height) reads
//   firstItem.firstAttribute  <relation>  constant.
// Items are held weakly: a constraint never keeps a view alive, and one whose item is gone
// is ignored by the layout pass. A constraint is active while a view holds it (see
// View::addConstraint and activate()); the layout pass uses only active constraints with
// the relation Equal. Main thread only, like the views.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  static std::shared_ptr<LayoutConstraint> create(const std::shared_ptr<LayoutItem>& firstItem,
                                                  LayoutAttribute firstAttribute,
                                                  LayoutRelation relation,
                                                  const std::shared_ptr<LayoutItem>& secondItem,
                                                  LayoutAttribute secondAttribute,
                                                  double multiplier = 1, double constant = 0);

  std::shared_ptr<LayoutItem> firstItem() const { return firstItem_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutRelation relation() const { return relation_; }
  std::shared_ptr<LayoutItem> secondItem() const { return secondItem_.lock(); }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant) { constant_ = constant; }

  // Whether the constraint involves `item` as its first or second item.
  bool involves(const LayoutItem& item) const;

  // The view that holds the constraint, nullptr while it is inactive.
  std::shared_ptr<View> holder() const { return holder_.lock(); }
  bool isActive() const { return holder() != nullptr; }

  // Activating adds the constraint to the nearest common ancestor of its items' views (a
  // guide counts as its owning view), as the platform does; a constraint whose items
  // share no ancestor, or whose first item is gone, stays inactive. Deactivating removes
  // it from the view that holds it.
  void setActive(bool active);
  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

 private:
  friend class View;
  LayoutConstraint() = default;

  // Bookkeeping kept by View::addConstraint / removeConstraint.
  void attachTo(View& holder);
  void detach();

  std::weak_ptr<LayoutItem> firstItem_;
  LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation_ = LayoutRelation::Equal;
  std::weak_ptr<LayoutItem> secondItem_;
  LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
  double multiplier_ = 1;
  double constant_ = 0;
  std::weak_ptr<View> holder_;
};

}  // namespace vorlane::platform
