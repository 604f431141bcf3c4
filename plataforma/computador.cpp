// Partes do resumo do computador que não dependem do sistema.
#include <charconv>

#include "plataforma/computador.hpp"

namespace quelta::plataforma {

std::string linha_windows(std::string_view versao, std::string_view release) {
  const size_t ponto = versao.rfind('.');
  std::string_view ultimo = ponto == std::string_view::npos ? versao : versao.substr(ponto + 1);
  long build = 0;
  auto [fim, erro] = std::from_chars(ultimo.data(), ultimo.data() + ultimo.size(), build);
  // The whole last piece must be a number; otherwise build is 0 and the name falls back to
  // release.
  if (erro != std::errc() || fim != ultimo.data() + ultimo.size()) build = 0;
  // "10.0.22631" gives Windows 11 even with release "10"; "10.0.19045" gives "Windows 10 Pro
  // (build 10.0.19045)".
  const std::string nome = build >= 22000 ? "Windows 11" : "Windows " + std::string(release);
  if (versao.empty()) return nome;
  return nome + " Pro (build " + std::string(versao) + ")";
}

}  // namespace quelta::plataforma
