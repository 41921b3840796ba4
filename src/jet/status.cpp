#include "jet/status.h"

namespace jet {

std::string Status::toString() const
{
    switch (m_code) {
    case Code::Ok: return "ok";
    case Code::NotFound: return "not found: " + m_message;
    case Code::Corrupt: return "corrupt: " + m_message;
    case Code::Unsupported: return "unsupported: " + m_message;
    case Code::IoError: return "io error: " + m_message;
    case Code::InvalidArgument: return "invalid argument: " + m_message;
    }
    return m_message;
}

} // namespace jet
