// Duas estações (dois quelta-console no mesmo arquivo) fechando os mesmos meses ao mesmo tempo:
// cada mês é fechado por uma só, a outra recebe a recusa, e o livro fica com uma linha por mês.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "tests/apoio/estacoes.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/fiscal/apuracao_apoio.hpp"

using namespace quelta;

namespace {
const std::filesystem::path CONSOLE = std::filesystem::path(QUELTA_BUILD) / "quelta-console";
class ApuracaoConcorrente : public apuracao_apoio::Apuracao {};
}  // namespace

TEST_F(ApuracaoConcorrente, DuasEstacoesFechandoOsMesmosMeses) {
  ASSERT_TRUE(std::filesystem::exists(CONSOLE));
  for (int mes = 1; mes <= 12; ++mes)
    entrada("Escriturada", "2025-" + std::string(mes < 10 ? "0" : "") + std::to_string(mes) + "-10", {{.icms = "10.00"}});
  const std::string ambiente = "LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=Inicial#2026 ";
  apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Livro#2026");
  std::vector<Json> chamadas = {Json::array({"entrar", "admin", "Livro#2026"})};
  for (int mes = 1; mes <= 12; ++mes) chamadas.push_back(Json::array({"fechar_apuracao_icms", 2025, mes}));
  const auto saidas = apoio::rodar_estacoes(ambiente, CONSOLE.string(), raiz, {chamadas, chamadas});

  std::map<int, int> fechamentos;
  for (const auto& estacao : saidas) {
    ASSERT_EQ(estacao.size(), 13u);
    for (size_t k = 1; k < estacao.size(); ++k) {
      const Json r = Json::parse(estacao[k]);
      if (r.value("ok", false)) {
        ++fechamentos[r["mes"].get<int>()];
        // Cada mês credita 10,00 e soma o saldo do anterior, fechado antes por uma das duas.
        EXPECT_EQ(r["saldo_credor_transportar"], 10.0 * r["mes"].get<int>()) << estacao[k];
      } else {
        // A outra estação chegou depois: o mesmo mês, ou um seguinte, já fechado.
        const std::string erro = r.value("erro", estacao[k]);
        EXPECT_EQ(erro.rfind("A apuração de ", 0), 0u) << erro;
        EXPECT_NE(erro.find("/2025 já está fechada"), std::string::npos) << erro;
      }
    }
  }
  for (int mes = 1; mes <= 12; ++mes) EXPECT_EQ(fechamentos[mes], 1) << mes;
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db",
                   "SELECT count(*) || ' ' || count(DISTINCT mes) || ' ' || sum(fechada) || ' ' || max(saldo_credor_transportar) "
                   "FROM apuracoes_icms"),
            "12 12 12 120");
}
