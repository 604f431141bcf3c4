// Apuração de ICMS e resumo de PIS/COFINS: quais notas entram (status e limites do mês), a conta
// com os valores de referência, o saldo credor transportado de um mês fechado para o seguinte
// (também de dezembro para janeiro), o fechamento uma vez só e em ordem, e os nomes dos resumos.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/services/fiscal/apuracao_icms.hpp"
#include "core/services/fiscal/efd.hpp"
#include "tests/core/services/fiscal/apuracao_apoio.hpp"

using namespace quelta;
using apuracao_apoio::Item;

namespace {

class Icms : public apuracao_apoio::Apuracao {
 protected:
  Json apurar(int64_t ano, int64_t mes) {
    auto s = empresa();
    return fiscal::apuracao_icms(s, ano, mes);
  }
  Json fechar(int64_t ano, int64_t mes) {
    auto s = empresa();
    return fiscal::fechar_apuracao_icms(s, ano, mes);
  }
  std::string erro_ao_fechar(int64_t ano, int64_t mes) { return MENSAGEM_DE(fechar(ano, mes)); }
  std::string sql(const std::string& c) { return sqlite(pasta() / "quelta_pdv.db", c); }
};

}  // namespace

TEST_F(Icms, SoEntramAsNotasValidasDoMes) {
  for (const char* st : {"Emitida", "Autorizada", "Rascunho", "Cancelada", "Rejeitada", "Denegada"})
    saida(st, "2025-03-15T12:00:00", {{.icms = "1.00"}});
  // Os limites do mês: o primeiro e o último instante entram; o mês vizinho, não.
  saida("Emitida", "2025-03-01T00:00:00", {{.icms = "0.10"}, {.icms = "0.20"}});
  saida("Emitida", "2025-03-31T23:59:59.999999", {{.icms = "0.70"}});
  saida("Emitida", "2025-02-28T23:59:59.999999", {{.icms = "50.00"}});
  saida("Emitida", "2025-04-01T00:00:00", {{.icms = "50.00"}});
  entrada("Escriturada", "2025-03-20", {{.icms = "0.30"}, {.icms = "0.03"}});
  entrada("Rascunho", "2025-03-20", {{.icms = "9.00"}});
  entrada("Escriturada", "2025-04-02", {{.icms = "9.00"}});

  const Json r = apurar(2025, 3);
  EXPECT_EQ(r["total_debitos"], 3.0) << r.dump();  // 1 + 1 + 0,10 + 0,20 + 0,70, exato
  EXPECT_EQ(r["creditos_entradas"], 0.33);
  EXPECT_EQ(r["icms_a_recolher"], 2.67);
  EXPECT_EQ(r["competencia"], "03/2025");
  EXPECT_EQ(r["fechada"], false);
  EXPECT_FALSE(r.contains("data_fechamento"));
}

TEST_F(Icms, ValoresDeReferenciaComSaldoAnteriorECiap) {
  // Fevereiro fechado com 100,00 a transportar; um bem credita 20,83 em março.
  entrada("Escriturada", "2025-02-10", {{.icms = "100.00"}});
  ASSERT_EQ(fechar(2025, 2)["saldo_credor_transportar"], 100.0);
  bem("Forno", "2025-01-15", "1000.00");
  entrada("Escriturada", "2025-03-05", {{.icms = "300.00"}});
  saida("Autorizada", "2025-03-06", {{.icms = "500.00"}});
  Json r = apurar(2025, 3);
  EXPECT_EQ(r, Json::parse(R"({"competencia":"03/2025","ano":2025,"mes":3,"total_debitos":500.0,
      "creditos_entradas":300.0,"credito_ciap":20.83,"saldo_credor_anterior":100.0,"total_creditos":420.83,
      "icms_a_recolher":79.17,"saldo_credor_transportar":0.0,"fechada":false})")) << r.dump();

  // Com débitos de 300,00 não paga nada e transporta 120,83, que abril recebe depois de fechado.
  sql("UPDATE itens_nota_saida SET valor_icms = 300 WHERE valor_icms = 500");
  r = apurar(2025, 3);
  EXPECT_EQ(r["icms_a_recolher"], 0.0);
  EXPECT_EQ(r["saldo_credor_transportar"], 120.83);
  EXPECT_EQ(apurar(2025, 4)["saldo_credor_anterior"], 0.0);  // março ainda aberto
  const Json f = fechar(2025, 3);
  EXPECT_EQ(f["fechada"], true);
  EXPECT_TRUE(f.contains("data_fechamento")) << f.dump();
  EXPECT_EQ(apurar(2025, 4)["saldo_credor_anterior"], 120.83);
  EXPECT_EQ(sql("SELECT ano, mes, total_debitos, total_creditos, saldo_credor_anterior, icms_a_recolher, "
                "saldo_credor_transportar, fechada FROM apuracoes_icms ORDER BY mes"),
            "2025|2|0|100|0|0|100|1\n2025|3|300|420.83|100|0|120.83|1");
}

TEST_F(Icms, FechamentoUmaVezSoEEmOrdem) {
  entrada("Escriturada", "2024-12-10", {{.icms = "40.00"}});
  fechar(2024, 12);
  // Janeiro lê o saldo de dezembro do ano anterior.
  EXPECT_EQ(apurar(2025, 1)["saldo_credor_anterior"], 40.0);
  fechar(2025, 3);
  EXPECT_EQ(erro_ao_fechar(2025, 3), "A apuração de 03/2025 já está fechada.");
  // Fevereiro depois de março mudaria o saldo que março já leu e gravou.
  EXPECT_EQ(erro_ao_fechar(2025, 2), "A apuração de 03/2025 já está fechada; feche os meses em ordem.");
  EXPECT_EQ(erro_ao_fechar(2025, 13), "Mês inválido (use 1 a 12).");
  // O mês corrente e os seguintes ainda recebem notas: não fecham, e nada é gravado.
  const Data hoje = Data::hoje_utc();
  for (const Data d : {hoje, hoje.mais_meses(1)}) {
    const std::string mm_aaaa = (d.mes() < 10 ? "0" : "") + std::to_string(d.mes()) + "/" + std::to_string(d.ano());
    EXPECT_EQ(erro_ao_fechar(d.ano(), d.mes()), "A apuração de " + mm_aaaa + " só pode ser fechada depois do fim do mês.");
  }
  EXPECT_EQ(sql("SELECT group_concat(ano || '-' || mes) FROM apuracoes_icms"), "2024-12,2025-3");
  // Os números de um mês fechado são sempre calculados de novo; fechada e data vêm da linha.
  saida("Emitida", "2025-03-02", {{.icms = "7.00"}});
  const Json r = apurar(2025, 3);
  EXPECT_EQ(r["total_debitos"], 7.0);
  EXPECT_EQ(r["fechada"], true);
  // Uma linha aberta deixada por outro programa é a que o fechamento usa, sem duplicar.
  sql("INSERT INTO apuracoes_icms (uuid, criado_em, alterado_em, ano, mes) VALUES ('u1', '2025-01-01', '2025-01-01', 2025, 4)");
  EXPECT_EQ(fechar(2025, 4)["fechada"], true);
  EXPECT_EQ(sql("SELECT count(*), sum(fechada) FROM apuracoes_icms WHERE mes = 4"), "1|1");
}

TEST_F(Icms, PisCofinsDasContribuicoes) {
  saida("Emitida", "2025-05-02", {{.pis = "16.50", .cofins = "76.00"}, {.pis = "0.15", .cofins = "0.70"}}, "1010.00");
  saida("Rascunho", "2025-05-02", {{.pis = "99.00", .cofins = "99.00"}}, "9999.00");
  entrada("Escriturada", "2025-05-03", {{.pis = "6.60", .cofins = "80.00"}});
  auto s = empresa();
  EXPECT_EQ(fiscal::efd_contribuicoes(s, 2025, 5), Json::parse(R"({"competencia":"05/2025","receita_bruta":1010.0,
      "pis_debito":16.65,"pis_credito":6.6,"pis_a_recolher":10.05,"cofins_debito":76.7,"cofins_credito":80.0,
      "cofins_a_recolher":0.0,"total_a_recolher":10.05})"));
}

TEST_F(Icms, ResumosPeloNome) {
  bem("Forno", "2025-01-15", "1000.00");
  auto s = empresa();
  EXPECT_EQ(fiscal::efd(s, "ciap", 2025, 1)["total_credito_mes"], 20.83);
  EXPECT_EQ(fiscal::efd(s, "icms", 2025, 1)["credito_ciap"], 20.83);
  EXPECT_EQ(fiscal::efd(s, "contribuicoes", 2025, 1)["total_a_recolher"], 0.0);
  EXPECT_EQ(MENSAGEM_DE(fiscal::efd(s, "sped", 2025, 1)), "Relatório EFD desconhecido: sped");
  EXPECT_EQ(MENSAGEM_DE(fiscal::efd(s, "contribuicoes", 1999, 1)), "Ano inválido.");
}
