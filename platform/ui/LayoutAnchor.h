#pragma once

#include <memory>
#include <type_traits>

#include "platform/ui/LayoutConstraint.h"

namespace vorlane::platform {

struct XAxisAnchorKind {};
struct YAxisAnchorKind {};
struct DimensionAnchorKind {};

// One attribute of one layout item, to build constraints from. The kind keeps axes apart
// at compile time: an x-axis anchor only pairs with another x-axis anchor. The item is held
// weakly; a constraint built from an anchor whose item is gone has no such item. The
// constraints come back inactive: add them to a view or activate them.
template <class Kind>
class LayoutAnchor {
 public:
  LayoutAnchor(std::weak_ptr<LayoutItem> item, LayoutAttribute attribute)
      : item_(std::move(item)), attribute_(attribute) {}

  std::shared_ptr<LayoutItem> item() const { return item_.lock(); }
  LayoutAttribute attribute() const { return attribute_; }

  // this == other + constant
  std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutAnchor& other,
                                                      double constant = 0) const {
    return make(LayoutRelation::Equal, other, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualTo(const LayoutAnchor& other,
                                                                   double constant = 0) const {
    return make(LayoutRelation::GreaterThanOrEqual, other, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualTo(const LayoutAnchor& other,
                                                                double constant = 0) const {
    return make(LayoutRelation::LessThanOrEqual, other, 1, constant);
  }

  // Dimensions only: this == other * multiplier + constant, and this == constant.
  std::shared_ptr<LayoutConstraint> constraintEqualTo(const LayoutAnchor& other, double multiplier,
                                                      double constant) const
    requires std::is_same_v<Kind, DimensionAnchorKind>
  {
    return make(LayoutRelation::Equal, other, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const
    requires std::is_same_v<Kind, DimensionAnchorKind>
  {
    return LayoutConstraint::create(item(), attribute_, LayoutRelation::Equal, nullptr,
                                    LayoutAttribute::NotAnAttribute, 1, constant);
  }

 private:
  std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchor& other,
                                         double multiplier, double constant) const {
    return LayoutConstraint::create(item(), attribute_, relation, other.item(), other.attribute_,
                                    multiplier, constant);
  }

  std::weak_ptr<LayoutItem> item_;
  LayoutAttribute attribute_;
};

using LayoutXAxisAnchor = LayoutAnchor<XAxisAnchorKind>;
using LayoutYAxisAnchor = LayoutAnchor<YAxisAnchorKind>;
using LayoutDimension = LayoutAnchor<DimensionAnchorKind>;

}  // namespace vorlane::platform
