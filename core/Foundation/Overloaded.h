#pragma once

namespace mirovanti {

// A visitor made of one lambda per alternative, for std::visit.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace mirovanti
