#pragma once

#include <memory>

namespace vorlane::platform {

// A link of the responder chain: views, view controllers and windows. Objects of the view
// system are owned through std::shared_ptr (shared_from_this() works for every one of
// them) and used on the main thread only.
class Responder : public std::enable_shared_from_this<Responder> {
 public:
  virtual ~Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // The next object of the chain, nullptr at its end. A view answers with the view
  // controller whose view it is, else its superview; a view controller with its view's
  // superview; a window ends the chain.
  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

 protected:
  Responder() = default;
};

}  // namespace vorlane::platform
