/*
 * Window is a handle by label over a shared Runtime and owns no window itself. Each query or
 * change goes through window_call: on the main thread it first checks that a window with the label
 * still exists, returning window_not_found if not, then calls the backend with the label. Once the
 * window is destroyed or the loop has ended, its calls fail instead of reaching the backend.
 * on_window_event stores the handler under the runtime's lock and replaces any earlier one; for an
 * unknown label it does nothing.
 */
#include "framework/runtime.hpp"

namespace framework {

Window::Window(std::shared_ptr<Runtime> runtime, std::string label)
    : runtime_(std::move(runtime)), label_(std::move(label)) {}

std::expected<std::int64_t, Error> Window::native_handle() const {
  return runtime_->window_call<std::int64_t>(
      label_, [this] { return runtime_->backend().native_handle(label_); });
}

std::expected<PhysicalSize, Error> Window::inner_size() const {
  return runtime_->window_call<PhysicalSize>(
      label_, [this] { return runtime_->backend().inner_size(label_); });
}

std::expected<void, Error> Window::set_inner_size(PhysicalSize size) const {
  return runtime_->window_call<void>(
      label_, [this, size] { return runtime_->backend().set_inner_size(label_, size); });
}

std::expected<void, Error> Window::set_size_limits(std::optional<PhysicalSize> min,
                                                   std::optional<PhysicalSize> max) const {
  return runtime_->window_call<void>(
      label_, [this, min, max] { return runtime_->backend().set_size_limits(label_, min, max); });
}

std::expected<void, Error> Window::set_focusable(bool focusable) const {
  return runtime_->window_call<void>(
      label_, [this, focusable] { return runtime_->backend().set_focusable(label_, focusable); });
}

std::expected<void, Error> Window::start_resize_drag(ResizeEdge edge) const {
  return runtime_->window_call<void>(
      label_, [this, edge] { return runtime_->backend().start_resize_drag(label_, edge); });
}

std::expected<void, Error> Window::destroy() const {
  return runtime_->window_call<void>(label_,
                                     [this] { return runtime_->backend().destroy(label_); });
}

void Window::on_window_event(std::function<void(const WindowEvent&)> handler) const {
  runtime_->set_window_handler(label_, std::move(handler));
}

} // namespace framework
