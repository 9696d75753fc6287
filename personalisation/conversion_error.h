#pragma once

#include <stdexcept>
#include <string>

namespace tessel {

// A facility text that is not a 64-bit integer. The one error the card operations raise
// instead of reporting on the panel: the front ends show it as the platform's conversion error.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessel
