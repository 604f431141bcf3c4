// Resumo do computador no Linux: gethostname e uname, statvfs da raiz e /proc/meminfo (a
// memória disponível é a MemAvailable do núcleo, que já conta o cache que pode ser devolvido).
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plataforma/computador.hpp"

namespace quelta::plataforma {

std::string nome_maquina() {
  char nome[256] = {};
  // Passing one byte less than the buffer leaves the final zero in place, so a truncated name is
  // still terminated.
  if (gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

std::string nome_no() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.nodename;
}

std::optional<std::string> variavel_ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  if (v == nullptr) return std::nullopt;
  // Copies the text, since a later change to the environment may invalidate the pointer from
  // getenv.
  return std::string(v);
}

std::string sistema_operacional() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return std::string(u.sysname) + " " + u.release;
}

std::string unidade_sistema() { return "/"; }

std::optional<Espaco> espaco_disco(const std::string& unidade) {
  struct statvfs s {};
  if (statvfs(unidade.c_str(), &s) != 0) return std::nullopt;
  // Block counts are in units of f_frsize; f_bavail leaves out blocks reserved for privileged
  // users. The cast widens before multiplying, avoiding 32-bit overflow.
  return Espaco{static_cast<uint64_t>(s.f_blocks) * s.f_frsize,
                static_cast<uint64_t>(s.f_bavail) * s.f_frsize};
}

std::optional<Memoria> memoria() {
  std::ifstream f("/proc/meminfo");
  if (!f) return std::nullopt;
  uint64_t total = 0, disponivel = 0;
  bool tem_total = false, tem_disponivel = false;
  std::string linha;
  while (std::getline(f, linha)) {
    std::istringstream in(linha);
    std::string chave;
    uint64_t kb = 0;
    // Lines without a number as second field are skipped, not treated as an error.
    if (!(in >> chave >> kb)) continue;
    if (chave == "MemTotal:") total = kb * 1024, tem_total = true;
    else if (chave == "MemAvailable:") disponivel = kb * 1024, tem_disponivel = true;
  }
  // Both fields are required, and a zero total would divide by zero below.
  if (!tem_total || !tem_disponivel || total == 0) return std::nullopt;
  // With 8 GiB in total and 2 GiB available, the load is 75.
  const double carga = 100.0 * static_cast<double>(total - disponivel) / static_cast<double>(total);
  return Memoria{total, disponivel, carga};
}

}  // namespace quelta::plataforma
