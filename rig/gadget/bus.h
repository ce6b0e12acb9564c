// The gadget's place on the bus: binding its configfs gadget to the UDC brings the device
// to the host; unbinding takes it away, as a chip that restarts does.
#pragma once
#include <string>

class Bus {
public:
    Bus(const std::string& udcFile, const std::string& udc) : m_udcFile(udcFile), m_udc(udc) {}
    bool Bind() { return Write(m_udc); }
    bool Unbind() { return Write(""); }

private:
    bool Write(const std::string& text);

    std::string m_udcFile;  // the gadget's UDC attribute in configfs
    std::string m_udc;
};
