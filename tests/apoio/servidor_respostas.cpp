/*
 * Runs a Python HTTP server as a child process and talks to it through files in a shared temporary
 * folder. The child publishes its port there and records the requests, and the test leaves the
 * next answer there.
 */
#include "tests/apoio/servidor_respostas.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace apoio {

ServidorRespostas::ServidorRespostas(const std::string& script) {
  // The default answer is written before the fork, so it is in place when the script starts.
  responder_mensagens(200, R"({"mensagens": []})");
  const std::string pasta = pasta_.caminho().string();
  pid_ = fork();
  if (pid_ == 0) {
    execl("/usr/bin/python3", "python3", script.c_str(), pasta.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves the child without running the exit handlers
    // inherited from the test.
    _exit(127);
  }
  // Up to 200 tries with 25 ms between them, about 5 seconds, until a nonzero port can be read.
  for (int i = 0; i < 200 && porta_ == 0; ++i) {
    std::ifstream f(pasta_.caminho() / "porta");
    if (!(f >> porta_)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (porta_ == 0) throw std::runtime_error("o servidor de respostas não subiu");
}

ServidorRespostas::~ServidorRespostas() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ServidorRespostas::url() const { return "http://127.0.0.1:" + std::to_string(porta_); }

void ServidorRespostas::responder_mensagens(int status, const std::string& corpo) {
  const auto tmp = pasta_.caminho() / "mensagens.json.tmp";
  std::ofstream(tmp) << nlohmann::json{{"status", status}, {"corpo", corpo}}.dump();
  // Renaming within the same folder replaces the answer in one step, so a reader finds the old or
  // the new file whole, never half of one.
  std::filesystem::rename(tmp, pasta_.caminho() / "mensagens.json");
}

std::vector<std::string> ServidorRespostas::pedidos() const {
  std::vector<std::string> r;
  std::ifstream f(pasta_.caminho() / "pedidos");
  for (std::string linha; std::getline(f, linha);) r.push_back(linha);
  return r;
}

}  // namespace apoio
