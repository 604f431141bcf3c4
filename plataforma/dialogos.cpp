#include "plataforma/dialogos.hpp"

#include <cstdlib>
#include <system_error>

#include "core/comum/erros.hpp"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace quelta::plataforma {

namespace fs = std::filesystem;

fs::path pasta_pessoal() {
#ifdef _WIN32
  const char* nomes[] = {"USERPROFILE", "HOME"};
#else
  const char* nomes[] = {"HOME"};
#endif
  for (const char* nome : nomes) {
    const char* valor = std::getenv(nome);
    if (valor != nullptr && *valor != '\0') return fs::path(valor);
  }
#ifndef _WIN32
  // Processo iniciado sem HOME (agendador, serviço): vale a pasta do cadastro do usuário.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return fs::path(pw->pw_dir);
  }
#endif
  throw FalhaExternaError("Não foi possível localizar a pasta pessoal do usuário.");
}

std::string caminho_salvar_sem_janela(const std::string& sugestao) {
  // Só o último componente: a sugestão vem de quem exporta (nome de arquivo), e um texto como
  // "../../x" ou "/etc/x" não pode levar a gravação para fora de Downloads.
  fs::path nome = fs::path(sugestao).filename();
  if (nome.empty() || nome == "." || nome == "..") nome = "arquivo";
  const fs::path pasta = pasta_pessoal() / "Downloads";
  std::error_code erro;
  fs::create_directories(pasta, erro);
  if (erro || !fs::is_directory(pasta)) {
    throw FalhaExternaError("Não foi possível criar a pasta " + pasta.string() + ".");
  }
  return (pasta / nome).string();
}

std::optional<std::string> primeiro_caminho(const std::vector<std::string>& resposta) {
  for (const auto& caminho : resposta) {
    if (!caminho.empty()) return caminho;
  }
  return std::nullopt;
}

}  // namespace quelta::plataforma
