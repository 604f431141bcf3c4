// Apoio dos testes da persistência: a pasta de dados temporária por teste de apoio::PastaDados,
// com a espera pela trava do banco de volta ao normal antes e depois (um teste a encurta).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

namespace apoio_banco {

class PastaDados : public apoio::PastaDados {
 protected:
  void SetUp() override {
    apoio::PastaDados::SetUp();
    quelta::database::detail::definir_espera_banco_ms(30000);
  }
  void TearDown() override {
    apoio::PastaDados::TearDown();
    quelta::database::detail::definir_espera_banco_ms(30000);
  }
};

}  // namespace apoio_banco
