#pragma once

// One read at a time: asked for while one runs, it runs once more after it,
// however often it was asked meanwhile.
//
//   if (!m_reads.start())
//       co_return;
//   do { ...read... } while (m_reads.again());
class OneAtATime {
public:
    // True when the caller reads now; false while a read runs (it will run again).
    bool start() {
        if (m_running) {
            m_again = true;
            return false;
        }
        m_running = true;
        m_again = false;
        return true;
    }
    // After a read: true when another is due; false ends the run.
    bool again() {
        if (m_again) {
            m_again = false;
            return true;
        }
        m_running = false;
        return false;
    }

private:
    bool m_running = false;
    bool m_again = false;
};
