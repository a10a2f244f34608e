// A drawing object selected into a device context for the guard's life: the object selected
// before comes back when the guard goes.
#pragma once

#include "platform/DeviceContext.h"

namespace imaging::detail {

template <class Object, Object (platform::DeviceContext::*kSelect)(const Object&)>
class Selection {
  public:
    Selection(platform::DeviceContext& dc, const Object& object)
        : dc_(dc), previous_((dc.*kSelect)(object)) {}
    ~Selection() { (dc_.*kSelect)(previous_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    platform::DeviceContext& dc_;
    Object previous_;
};

using PenSelection = Selection<platform::Pen, &platform::DeviceContext::SelectPen>;
using BrushSelection = Selection<platform::Brush, &platform::DeviceContext::SelectBrush>;
using FontSelection = Selection<platform::Font, &platform::DeviceContext::SelectFont>;

}  // namespace imaging::detail
