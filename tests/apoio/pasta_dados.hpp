// Apoio dos testes: pasta temporária apagada no fim e a fixture da pasta de dados (LOCALAPPDATA
// aponta para uma pasta nova por teste, com o módulo database encerrado antes e depois).
//
//   class MeuTeste : public apoio::PastaDados {};  // raiz, pasta(), sqlite(...)
//   apoio::PastaTemporaria tmp("quelta_x_");       // tmp.caminho(); apagada no destrutor
//
// Só para a thread principal dos testes: mexe em variáveis de ambiente do processo.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace apoio {

// Pasta nova sob /tmp (mkdtemp), apagada com tudo o que tiver quando o objeto sai de cena.
// Lança std::runtime_error se a pasta não puder ser criada.
class PastaTemporaria {
 public:
  explicit PastaTemporaria(const std::string& prefixo = "quelta_");
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  // Caminho absoluto da pasta criada.
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

// Os bytes de um arquivo inteiro (vazio quando não existe).
std::string ler_arquivo(const std::filesystem::path& arquivo);

// Saída do sqlite3 CLI para um comando sobre o arquivo, sem as quebras de linha finais; um
// código de saída diferente de zero conta como falha do teste.
std::string sqlite(const std::filesystem::path& arquivo, const std::string& sql);

// Fixture: `raiz` é uma pasta temporária nova por teste e LOCALAPPDATA aponta para ela; o
// módulo database é encerrado antes do teste (nada de um teste anterior fica aberto) e depois
// (nenhuma conexão sobrevive à pasta apagada). Quem deriva completa o SetUp chamando o desta.
class PastaDados : public ::testing::Test {
 protected:
  explicit PastaDados(std::string prefixo = "quelta_dados_") : prefixo_(std::move(prefixo)) {}
  void SetUp() override;
  void TearDown() override;

  // A pasta de dados do programa dentro da raiz.
  std::filesystem::path pasta() const { return raiz / "QueltaPDV"; }
  static std::string sqlite(const std::filesystem::path& arquivo, const std::string& sql) {
    return apoio::sqlite(arquivo, sql);
  }

  std::filesystem::path raiz;

 private:
  std::string prefixo_;
  std::optional<PastaTemporaria> temporaria_;
};

}  // namespace apoio
