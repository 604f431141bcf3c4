// Apoio dos testes de cadastros e configurações: pasta de dados temporária por teste
// (LOCALAPPDATA aponta para ela), banco da instalação e banco padrão abertos do zero.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/database/database.hpp"

namespace cadastro_apoio {

class Banco : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/quelta_cadastro_XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    raiz = modelo;
    setenv("LOCALAPPDATA", raiz.c_str(), 1);
    quelta::database::encerrar();
    quelta::database::inicializar_global();
    quelta::database::inicializar();
  }
  void TearDown() override {
    quelta::database::encerrar();
    std::error_code ec;
    std::filesystem::remove_all(raiz, ec);
  }
  quelta::database::Sessao empresa() { return quelta::database::nova_sessao(); }
  quelta::database::Sessao instalacao() { return quelta::database::nova_sessao_global(); }

  std::filesystem::path raiz;
};

// Mensagem do erro que a expressão lança (vazio quando não lança).
#define MENSAGEM_DE(expr)                 \
  [&]() -> std::string {                  \
    try {                                 \
      (void)(expr);                       \
    } catch (const std::exception& e) {   \
      return e.what();                    \
    }                                     \
    return "";                            \
  }()

}  // namespace cadastro_apoio
