// The operator host of a test build of the client (kestrune_loopback_client
// ... PORT_AT_START): the test serves the operator's pages on a free loopback
// port it takes at run time and names it to the client it starts in
// KESTRUNE_TEST_OPERATOR_PORT. Only these test builds read it; the shipped
// program's hosts are fixed when it is built.
#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace kestrune::build {

std::string OperatorHostAtStart() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("KESTRUNE_TEST_OPERATOR_PORT", &ok);
    if (!ok || port <= 0 || port > 65535)
        qFatal("this test build of the client needs KESTRUNE_TEST_OPERATOR_PORT, the port of the test's "
               "operator server on 127.0.0.1");
    return "127.0.0.1:" + std::to_string(port);
}

} // namespace kestrune::build
