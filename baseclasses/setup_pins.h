// Registration records of a filter with one input pin, "Input", and one output pin, "Output":
// neither rendered, zero or many, each with its media types (their count from the array).
#pragma once
#include <array>
#include <cstddef>

#include "base_filter.h"

template <size_t InputTypes, size_t OutputTypes>
constexpr std::array<AMOVIESETUP_PIN, 2> InputOutputPins(const AMOVIESETUP_MEDIATYPE (&input)[InputTypes],
                                                         const AMOVIESETUP_MEDIATYPE (&output)[OutputTypes]) {
  return {{
      {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, InputTypes, input},
      {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, OutputTypes, output},
  }};
}

// A null major type or subtype is the platform's wildcard.
inline constexpr AMOVIESETUP_MEDIATYPE sudAnyType[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};

// Shared by the filters that take any media type in and pass it on.
inline constexpr std::array<AMOVIESETUP_PIN, 2> sudPinsAnyType = InputOutputPins(sudAnyType, sudAnyType);
