/*
 * Logs in and changes the initial password by piping two JSON lines into one console process, then
 * checks its exit code and answers.
 */
#include "tests/apoio/primeiro_acesso.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/apoio/processo.hpp"

namespace apoio {

void trocar_senha_inicial(const std::string& prefixo, const std::string& console, const std::string& inicial,
                          const std::string& nova) {
  const std::string chamadas = nlohmann::json::array({"entrar", "admin", inicial}).dump() + "\n" +
                               nlohmann::json::array({"trocar_senha", inicial, nova}).dump() + "\n";
  // The status belongs to the console, because a shell pipeline reports its last command; printf
  // '%s' passes backslashes from the JSON through unchanged.
  int status = 0;
  const std::string saida =
      executar("printf '%s' " + aspas_shell(chamadas) + " | " + prefixo + aspas_shell(console), &status);
  EXPECT_EQ(status, 0) << saida;
  EXPECT_EQ(saida.find("\"ok\":false"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("\"ok\": false"), std::string::npos) << saida;
}

}  // namespace apoio
