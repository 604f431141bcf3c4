// Apoio dos testes da persistência: uma pasta de dados temporária por teste (LOCALAPPDATA
// aponta para ela) e o estado do módulo database zerado antes e depois.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "tests/apoio/processo.hpp"

namespace apoio_banco {

class PastaDados : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/quelta_dados_XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    raiz = modelo;
    setenv("LOCALAPPDATA", raiz.c_str(), 1);
    quelta::database::encerrar();
    quelta::database::detail::definir_espera_banco_ms(30000);
  }
  void TearDown() override {
    quelta::database::encerrar();
    quelta::database::detail::definir_espera_banco_ms(30000);
    std::error_code ec;
    std::filesystem::remove_all(raiz, ec);
  }
  std::filesystem::path pasta() const { return raiz / "QueltaPDV"; }

  // Saída do sqlite3 CLI para um comando sobre o arquivo (sem a quebra de linha final).
  static std::string sqlite(const std::filesystem::path& arquivo, const std::string& sql) {
    int st = 0;
    std::string s = apoio::executar("sqlite3 " + apoio::aspas_shell(arquivo.string()) + " " +
                                        apoio::aspas_shell(sql) + " 2>&1",
                                    &st);
    EXPECT_EQ(st, 0) << s;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  std::filesystem::path raiz;
};

}  // namespace apoio_banco
