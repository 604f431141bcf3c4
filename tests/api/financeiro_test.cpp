// O financeiro pela ponte: a guarda das parcelas por espécie (a lista sem tipo pede as duas), a
// de conciliação e fluxo, as chaves das respostas e as recusas como `ok` false.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

// Checks the financial operations of the bridge in two tests that start from an administrator with
// no pending password change. The first logs in as a user restricted to receivables and goes
// through a table of calls with the expected permission. The second follows one title as the
// administrator: it is split, partly paid, reversed and renegotiated, each step relying on the
// balance left by the one before. It ends with invalid input and the rounding of installments.
class PonteFinanceiro : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    apoio_acesso::Instalacao::SetUp();
    admin_sem_troca_de_senha();
  }
  Json chamar(const char* op, Json args) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PonteFinanceiro, GuardaDasParcelasPorEspecie) {
  vincular(criar_usuario("Rui", "rui", "senha-rui"), criar_grupo("Cobrança", "ContasReceber"));
  // Called before entrar, so the answer must ask for login rather than report a missing
  // permission.
  EXPECT_EQ(chamar("listar_parcelas", Json::array({"Receber"}))["requer_login"], true);
  ASSERT_EQ(chamar("entrar", Json::array({"rui", "senha-rui"}))["ok"], true);
  struct Caso {
    const char* op;
    Json args;
    bool permitido;
  } casos[] = {
      {"listar_parcelas", Json::array({"Receber"}), true},
      {"listar_parcelas", Json::array({"Pagar"}), false},
      {"listar_parcelas", Json::array({""}), false},  // sem tipo vêm as duas espécies
      {"listar_parcelas", Json::object(), false},
      {"fluxo_caixa", Json::object(), false},
      {"lancamentos_conciliacao", Json::object(), false},
      {"saldos_contas", Json::object(), true},
  };
  for (const auto& c : casos) {
    const Json r = chamar(c.op, c.args);
    // value() with a default turns a missing key into false, so an answer without ok counts as a
    // refusal instead of throwing.
    EXPECT_EQ(r.value("ok", false), c.permitido) << c.op << " " << c.args.dump() << " " << r.dump();
    if (!c.permitido) {
      // A refusal must come from the permission check; otherwise an error about bad arguments
      // would also pass as denied.
      EXPECT_EQ(r.value("sem_permissao", false), true) << r.dump();
    }
  }
}

TEST_F(PonteFinanceiro, TituloDoComecoAoFim) {
  ASSERT_EQ(chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  const Json criado = chamar("criar_titulo_parcelado", Json::array({Json{{"tipo", "Receber"}, {"descricao", "Venda 7"},
                                                                      {"valor_total", "100"}, {"quantidade_parcelas", "3"},
                                                                      {"primeiro_vencimento", "2025-01-10"}}}));
  // The id is compared with itself because its value is not fixed; every other key must match
  // exactly.
  ASSERT_EQ(criado, (Json{{"ok", true}, {"id", criado["id"]}, {"descricao", "Venda 7"}, {"parcelas", 3}, {"valor_total", 100.0}}));
  const Json lista = chamar("listar_parcelas", Json{{"situacao", "todas"}});
  ASSERT_EQ(lista["total"], 3) << lista.dump();
  for (const char* k : {"linhas", "total", "valor_total", "saldo_total", "vencidas", "valor_vencido"}) EXPECT_TRUE(lista.contains(k)) << k;
  const int64_t p = lista["linhas"][0]["id"];
  // Only the principal lowers the balance: 33.33 - 20 = 13.33. The interest counts in the amount
  // paid, 20 + 2 = 22, checked in the history below.
  EXPECT_EQ(chamar("liquidar_parcela", Json::array({p, Json{{"valor_principal", "20"}, {"juros", "2"}}})),
            (Json{{"ok", true}, {"status", "Parcial"}, {"saldo", 13.33}}));
  const Json h = chamar("historico_parcela", Json::array({p}));
  ASSERT_EQ(h["liquidacoes"].size(), 1u);
  EXPECT_EQ(h["liquidacoes"][0]["valor_pago"], 22.0);
  EXPECT_EQ(h["liquidacoes"][0]["conta"], "—");
  EXPECT_EQ(chamar("historico_parcela", Json::array({999})), (Json{{"ok", false}, {"erro", "Parcela não encontrada."}}));
  // The reversal must come before the renegotiation, which expects the full 33.33 again and not
  // the 13.33 left by the payment.
  EXPECT_EQ(chamar("estornar_liquidacao", Json::array({h["liquidacoes"][0]["id"]})), (Json{{"ok", true}, {"status", "Aberta"}}));
  // The same installment goes in twice, as text and as a number. The total of 33.33, not 66.66,
  // shows that it is counted once.
  const Json reneg = chamar("renegociar", Json::array({Json::array({std::to_string(p), p}), Json{{"descricao", "Acordo"}}}));
  EXPECT_EQ(reneg, (Json{{"ok", true}, {"id", reneg["id"]}, {"descricao", "Acordo"}, {"valor_total", 33.33}, {"parcelas", 1}}));
  EXPECT_EQ(chamar("renegociar", Json::array({Json::array({"x"})}))["erro"], "Lista de parcelas inválida.");
  EXPECT_EQ(chamar("conciliar", Json::array({Json::array()}))["erro"], "Selecione ao menos um lançamento.");
  EXPECT_EQ(chamar("fluxo_caixa", Json::array({"2025-02-01", "2025-01-01"}))["erro"], "A data final não pode ser anterior à inicial.");
  // 2.00 / 3 rounds to 0.67, and two of those leave 0.66 for the last installment, so the sum
  // stays 2.00. The value comes back as text with a decimal point.
  EXPECT_EQ(chamar("gerar_parcelas", Json::array({"2,00", 3, "2025-01-10"}))["parcelas"][2]["valor"], "0.66");
}
