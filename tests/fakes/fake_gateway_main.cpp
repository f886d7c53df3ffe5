// The fake gateway as a program, for whole-program tests.
//
//   fake_gateway --generate-tls DIR
//       writes a fresh test CA (ca.pem) and server certificate (server.pem,
//       server-key.pem) for 127.0.0.1 into DIR, then exits.
//   fake_gateway --port PORT --tls-dir DIR [--control-port PORT]
//       serves the gateway on 127.0.0.1:PORT with the certificate from DIR and
//       takes control requests (see FakeGatewayControl) on plain HTTP at the
//       control port (0: any free one). Prints "ready PORT CONTROL_PORT" once
//       listening and runs until its standard input closes.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "fakes/fake_gateway.h"

namespace {

int usage() {
  std::cerr << "usage: fake_gateway --generate-tls DIR | --port PORT --tls-dir DIR [--control-port PORT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string generate_dir, tls_dir;
  int port = -1;
  int control_port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--generate-tls")
      generate_dir = value;
    else if (flag == "--tls-dir")
      tls_dir = value;
    else if (flag == "--port")
      port = std::stoi(value);
    else if (flag == "--control-port")
      control_port = std::stoi(value);
    else
      return usage();
  }
  if (argc % 2 == 0) return usage();
  try {
    if (!generate_dir.empty()) {
      tavro::testing::write_tls_material(tavro::testing::generate_test_tls(), generate_dir);
      return 0;
    }
    if (port < 0 || port > 65535 || tls_dir.empty()) return usage();
    tavro::testing::FakeGateway::Options options;
    options.port = static_cast<std::uint16_t>(port);
    options.tls = tavro::testing::read_tls_material(tls_dir);
    tavro::testing::FakeGateway gateway(options);
    tavro::testing::FakeGatewayControl control(gateway, static_cast<std::uint16_t>(control_port));
    std::cout << "ready " << gateway.port() << " " << control.port() << std::endl;
    // Ends with whoever started it: a closed standard input stops the server.
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "fake_gateway: " << e.what() << "\n";
    return 1;
  }
}
