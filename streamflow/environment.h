// The standard directories of the streamflow programs.
//
// A program builds one Environment_interface at start-up and hands copies to
// every object that needs a directory; all copies share one resolver. The
// operational resolver reads each directory from its "PP_" environment
// variable at every request; the test resolver answers fixed paths under a
// settable prefix. Callers append their own "/" and file name.
#pragma once

#include <array>
#include <memory>
#include <string>

// A fixed underlying type: callers may pass any int, which is then answered
// with "UNKNOWN" (or refused), never undefined.
namespace EnvironVar {
enum ENUM : int {
    PP_CONFIG = 0,
    PP_IMAGES_IN = 1,
    PP_INPUT = 2,
    PP_INTERMEDIATE = 3,
    // 4 is unassigned and answered with "UNKNOWN".
    PP_LOCKFILE = 5,
    PP_LOGS = 6,
    PP_OUTPUT = 7,
    PP_SCRIPTS = 8,
    PP_STAGING = 9,
    PP_SUPPORT = 10,
    PP_PREFIX = 11
};
}  // namespace EnvironVar

namespace EnvironDesc {
enum Enum : int { OPERATIONAL = 0, RESERVED = 1, TEST = 2 };
}  // namespace EnvironDesc

class Environment_base {
public:
    virtual ~Environment_base() = default;
    virtual std::string getvalue(EnvironVar::ENUM value) = 0;
    virtual void setvalue(EnvironVar::ENUM value, std::string text) = 0;
    virtual void setprefix(std::string text) = 0;
};

class Environment_operational : public Environment_base {
public:
    std::string getvalue(EnvironVar::ENUM value) override;
    // The operational directories belong to the environment: both refuse.
    void setvalue(EnvironVar::ENUM value, std::string text) override;
    void setprefix(std::string text) override;
};

class Environment_test : public Environment_base {
public:
    Environment_test();
    std::string getvalue(EnvironVar::ENUM value) override;
    // Only the directories 0 to 3 and 5 to 10 can be set: P + "/" + text.
    void setvalue(EnvironVar::ENUM value, std::string text) override;
    // Rebuilds every path from the new prefix, dropping paths set before.
    void setprefix(std::string text) override;

private:
    std::string m_prefix;
    // Paths of the values 0, 1, 2, 3, 5, 6, 7, 8, 9 and 10, in that order.
    std::array<std::string, 10> m_paths;
};

class Environment_interface {
public:
    explicit Environment_interface(EnvironDesc::Enum choice);

    std::string getvalue(EnvironVar::ENUM value) const { return m_resolver->getvalue(value); }
    void setvalue(EnvironVar::ENUM value, std::string text) const { m_resolver->setvalue(value, std::move(text)); }
    void setprefix(std::string text) const { m_resolver->setprefix(std::move(text)); }

private:
    std::shared_ptr<Environment_base> m_resolver;
};
