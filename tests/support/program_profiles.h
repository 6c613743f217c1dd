// The product's profile for each program of the reference, so that tests
// and the fuzz target name a program once and reach both its rules and its
// profile. A new program adds its row here and in reference::Rules.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <tuple>

#include "core/converter.h"
#include "planeconv/profile.h"
#include "tests/support/reference.h"
#include "tileconv/profile.h"

namespace bmpconv::testing {

using reference::Program;

inline const ConverterProfile& ProfileOf(Program program) {
    static const std::array<const ConverterProfile*, 2> profiles = {&planeconv::Profile(), &tileconv::Profile()};
    static_assert(std::tuple_size_v<decltype(profiles)> == reference::kPrograms.size());
    return *profiles[static_cast<std::size_t>(program)];
}

// The answers of a run that goes on past the question before the work
// buffer: where the program asks one, its default answer follows the source.
inline std::deque<std::string> AnswersThrough(Program program, std::deque<std::string> answers) {
    if (const reference::SettingQuestion* question = reference::Rules(program).question) {
        answers.insert(answers.begin() + 1, std::string(question->defaultText));
    }
    return answers;
}

}  // namespace bmpconv::testing
