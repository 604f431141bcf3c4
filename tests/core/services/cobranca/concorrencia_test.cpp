// Duas estações (dois quelta-console no mesmo arquivo) emitindo 500 boletos cada, da mesma conta,
// ao mesmo tempo: os 1.000 nossos números saem distintos, sem falha, e o contador da conta fica
// exatamente no próximo livre.
#include <gtest/gtest.h>

#include <set>

#include "tests/apoio/estacoes.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;

namespace {
const std::filesystem::path CONSOLE = std::filesystem::path(QUELTA_BUILD) / "quelta-console";
class Concorrencia : public Cobranca {};
}  // namespace

TEST_F(Concorrencia, DuasEstacoesEmitindoDaMesmaConta) {
  ASSERT_TRUE(std::filesystem::exists(CONSOLE));
  const int64_t c = conta("Itau");
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "INSERT INTO boletos (uuid, criado_em, alterado_em, conta_cobranca_id, banco, valor, data_emissao, "
      "data_vencimento, status, ativo) SELECT 'b' || i, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', " +
      std::to_string(c) + ", 'Itau', 10 + i, '2026-01-01 00:00:00.000000', '2027-03-10 00:00:00.000000', 'Emitido', 1 "
      "FROM n");
  const std::string ambiente = "LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=Inicial#2026 ";
  apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Boletos#2026");
  std::vector<std::vector<Json>> chamadas(2, {Json::array({"entrar", "admin", "Boletos#2026"})});
  // As estações alternam os ids, para disputarem o contador o tempo todo.
  for (int id = 1; id <= 1000; ++id) chamadas[id % 2].push_back(Json::array({"emitir_boleto", id}));
  const auto saidas = apoio::rodar_estacoes(ambiente, CONSOLE.string(), raiz, chamadas);
  std::set<std::string> numeros;
  for (const auto& linhas : saidas) {
    ASSERT_EQ(linhas.size(), 501u);
    for (size_t k = 1; k < linhas.size(); ++k) {
      const Json r = Json::parse(linhas[k]);
      EXPECT_TRUE(r.value("ok", false)) << linhas[k];
      numeros.insert(r.value("nosso_numero", ""));
    }
  }
  EXPECT_EQ(numeros.size(), 1000u);
  EXPECT_EQ(sql("SELECT count(DISTINCT nosso_numero) || ' ' || min(nosso_numero) || ' ' || max(nosso_numero) "
                "FROM boletos WHERE linha_digitavel IS NOT NULL"),
            "1000 00000001 00001000");
  EXPECT_EQ(contador(c), 1001);
}
