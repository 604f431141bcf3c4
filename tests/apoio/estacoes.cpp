/*
 * Drives console processes through the shell: each call is a JSON array on a line of its own fed
 * to standard input, and the answers are read back as text. The password change uses a single
 * console on a pipe, while the stations run as background jobs with one input and one output file
 * each. Failed checks are recorded with EXPECT, so the functions still return to the test.
 */
#include "tests/apoio/estacoes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/apoio/processo.hpp"

namespace apoio {

void trocar_senha_inicial(const std::string& prefixo, const std::string& console, const std::string& inicial,
                          const std::string& nova) {
  const std::string chamadas = nlohmann::json::array({"entrar", "admin", inicial}).dump() + "\n" +
                               nlohmann::json::array({"trocar_senha", inicial, nova}).dump() + "\n";
  int status = 0;
  const std::string saida =
      executar("printf '%s' " + aspas_shell(chamadas) + " | " + prefixo + aspas_shell(console), &status);
  EXPECT_EQ(status, 0) << saida;
  // The answer is searched as plain text, so both spacings of the JSON field are covered.
  EXPECT_EQ(saida.find("\"ok\":false"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("\"ok\": false"), std::string::npos) << saida;
}

std::vector<std::vector<std::string>> rodar_estacoes(const std::string& prefixo, const std::string& console,
                                                     const std::filesystem::path& pasta,
                                                     const std::vector<std::vector<nlohmann::ordered_json>>& chamadas) {
  std::string comando;
  for (size_t k = 0; k < chamadas.size(); ++k) {
    const std::string base = (pasta / ("estacao_" + std::to_string(k))).string();
    std::ofstream f(base + ".jsonl");
    for (const nlohmann::ordered_json& c : chamadas[k]) f << c.dump() << "\n";
    // Each console ends in "&" so that the next one starts without waiting; two lists give "c0 &
    // c1 & wait".
    comando += prefixo + aspas_shell(console) + " < " + aspas_shell(base + ".jsonl") + " > " +
               aspas_shell(base + ".saida") + " & ";
  }
  int status = 0;
  executar(comando + "wait", &status);
  EXPECT_EQ(status, 0);
  std::vector<std::vector<std::string>> saidas(chamadas.size());
  for (size_t k = 0; k < chamadas.size(); ++k) {
    // The shell's wait has already returned here, so the output files are complete; index k keeps
    // saidas[k] paired with chamadas[k].
    std::ifstream saida((pasta / ("estacao_" + std::to_string(k) + ".saida")).string());
    for (std::string l; std::getline(saida, l);) saidas[k].push_back(l);
  }
  return saidas;
}

}  // namespace apoio
