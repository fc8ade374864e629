#pragma once

#include <QtGlobal>

namespace mirovanti {

// The newest answer wins. A read takes a ticket; a change of what it would
// replace (a save, an edit, a reset) makes every ticket taken before it stale,
// and an answer is applied only while its ticket is current. Answers may land
// in any order, so the order they were asked in is what tells. One thread.
class NewestAnswer {
public:
    class Ticket {
        friend class NewestAnswer;
        explicit Ticket(quint64 generation)
            : m_generation(generation)
        {
        }
        quint64 m_generation;
    };

    // A read whose answer replaces every earlier one's: those become stale.
    Ticket ask() { return Ticket(++m_generation); }
    // A read beside others (of other keys, say): only a change makes it stale.
    Ticket askAlongside() const { return Ticket(m_generation); }
    // What the reads under way would replace has changed.
    void change() { ++m_generation; }
    bool isCurrent(Ticket ticket) const { return ticket.m_generation == m_generation; }

private:
    quint64 m_generation = 0;
};

} // namespace mirovanti
