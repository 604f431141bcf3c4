// Apoio dos testes de cadastros e configurações: a pasta de dados temporária por teste de
// apoio::PastaDados, com o banco da instalação e o banco padrão abertos do zero.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/database/database.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace cadastro_apoio {

class Banco : public apoio::PastaDados {
 protected:
  Banco() : apoio::PastaDados("quelta_cadastro_") {}
  void SetUp() override {
    apoio::PastaDados::SetUp();
    quelta::database::inicializar_global();
    quelta::database::inicializar();
  }
  quelta::database::Sessao empresa() { return quelta::database::nova_sessao(); }
  quelta::database::Sessao instalacao() { return quelta::database::nova_sessao_global(); }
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
