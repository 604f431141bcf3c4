// Promoções pelo cadastro (regras e limites), a vigência e a central de fidelidade.
#include <gtest/gtest.h>

#include "core/services/servicos/promocao_service.hpp"
#include "tests/core/services/servicos/servicos_apoio.hpp"

using namespace quelta;
namespace ps = quelta::promocao_service;

namespace {

// Saves promotions through the cadastro service, then checks what that save refuses, when a
// promotion is in force, and how the loyalty summary and points reset read the stored data. The
// promotion helper returns the saved record, and the refusal helper runs the same save for its
// error text, which is empty when the save went through. Customers with a points balance come from
// a save followed by direct SQL on the returned id.
class Promocoes : public servicos_apoio::Servicos {
 protected:
  cadastro::RegistroCompleto promocao(Json dados) {
    auto s = empresa();
    return cadastro::salvar(s, "promocoes", dados);
  }
  std::string recusa(Json dados) { return MENSAGEM_DE(promocao(dados)); }
  void pontos(const std::string& nome, int64_t p) {
    const int64_t id = cliente(nome);
    sql("UPDATE pessoas SET pontos = " + std::to_string(p) + " WHERE id = " + std::to_string(id));
  }
};

}  // namespace

TEST_F(Promocoes, RegrasNaGravacao) {
  const Json base{{"nome", "Verão"}, {"inicio_em", "2026-03-01"}, {"fim_em", "2026-03-01"}};
  // Each case starts from a fresh copy of base and extra overwrites equal keys, so a case can
  // replace fim_em without touching the next one. Base starts and ends on the same day, which the
  // accepted cases show to be a valid period.
  auto com = [&](Json extra) {
    Json d = base;
    for (auto& [k, v] : extra.items()) d[k] = v;
    return d;
  };
  EXPECT_EQ(recusa(com({{"tipo", "LevePagueMenos"}, {"quantidade_leva", 3}, {"quantidade_paga", 2}})), "");
  EXPECT_EQ(recusa(com({{"fim_em", "2026-02-28"}, {"desconto_valor", "5"}})),
            "O fim da vigência não pode ser anterior ao início.");
  EXPECT_EQ(recusa(com({{"tipo", "LevePagueMenos"}, {"quantidade_leva", 2}, {"quantidade_paga", 2}})),
            "A quantidade paga deve ser menor que a levada.");
  EXPECT_EQ(recusa(com({{"tipo", "LevePagueMenos"}, {"quantidade_leva", 3}})),
            "Informe as quantidades de 'Leve' e 'Pague'.");
  EXPECT_EQ(recusa(com({{"tipo", "Fidelidade"}, {"pontos_concedidos", 10}})), "");
  // Mais de 100% faria o produto sair com preço negativo.
  EXPECT_NE(recusa(com({{"desconto_percentual", "150"}})), "");
  EXPECT_EQ(recusa(com({{"desconto_percentual", "100"}})), "");
  // Three saves were accepted: 3 for 2, the 10 points and the 100% discount. The four refused ones
  // must leave no row behind.
  EXPECT_EQ(sql("SELECT count(*) FROM promocoes"), "3");
}

TEST_F(Promocoes, VigenciaComAsDuasPontas) {
  auto p = promocao({{"nome", "Março"}, {"desconto_valor", "1"}, {"inicio_em", "2026-03-01"}, {"fim_em", "2026-03-31"}}).registro;
  struct {
    const char* instante;
    bool vigente;
  } casos[] = {
      {"2026-02-28T23:59:59Z", false},
      {"2026-03-01T00:00:00Z", true},
      {"2026-03-15T12:00:00Z", true},
      {"2026-03-31T00:00:00Z", true},
      // O fim dado só como data é o começo daquele dia.
      {"2026-03-31T10:00:00Z", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ps::vigente_agora(p, Instante::de_iso(c.instante)), c.vigente) << c.instante;
  // The flag changes only on the record in hand, and the instant is one the table above found in
  // force, so ativo alone decides the result.
  p.definir("ativo", false);
  EXPECT_FALSE(ps::vigente_agora(p, Instante::de_iso("2026-03-15T12:00:00Z")));
}

TEST_F(Promocoes, ResumoERankingDaFidelidade) {
  promocao({{"nome", "Pontos em dobro"}, {"tipo", "Fidelidade"}, {"valor_por_ponto", "10"}, {"valor_resgate_ponto", "0,05"},
            {"inicio_em", "2025-03-01"}, {"fim_em", "2025-03-31"}, {"ativo", false}});
  // The summary takes no instant, so the period runs from 2020 to 2099 to contain the day of the
  // run.
  promocao({{"nome", "Clube"}, {"tipo", "Fidelidade"}, {"pontos_concedidos", 5}, {"publico", "SomenteCadastrados"},
            {"inicio_em", "2020-01-01"}, {"fim_em", "2099-12-31"}});
  promocao({{"nome", "Outra"}, {"desconto_valor", "2"}, {"inicio_em", "2020-01-01"}, {"fim_em", "2099-12-31"}});
  // Balances 1 to 102 exceed the 100 places of the ranking: position i holds 102 - i points, so
  // the last one, 99, holds 3, and balances 2 and 1 drop out.
  for (int i = 1; i <= 102; ++i) pontos("Cliente " + std::to_string(i), i);
  pontos("Sem pontos", 0);

  auto s = empresa();
  const Json r = ps::resumo_fidelidade(s);
  ASSERT_EQ(r["promocoes"].size(), 2u);
  EXPECT_EQ(r["promocoes"][0]["nome"], "Clube");
  EXPECT_EQ(r["promocoes"][0]["vigente"], true);
  EXPECT_EQ(r["promocoes"][0]["valor_por_ponto"], nullptr);
  EXPECT_EQ(r["promocoes"][0]["publico"], "SomenteCadastrados");
  EXPECT_EQ(r["promocoes"][1]["vigencia"], "01/03/2025 a 31/03/2025");
  // The value went in as text with a decimal comma, "0,05", and must come out as a number.
  EXPECT_EQ(r["promocoes"][1]["valor_resgate_ponto"], 0.05);
  EXPECT_EQ(r["promocoes"][1]["vigente"], false);
  ASSERT_EQ(r["clientes"].size(), 100u);
  EXPECT_EQ(r["clientes"][0]["nome"], "Cliente 102");
  EXPECT_EQ(r["clientes"][0]["pontos"], 102);
  EXPECT_EQ(r["clientes"][0]["cpf_cnpj"], "");
  EXPECT_EQ(r["clientes"][99]["pontos"], 3);
}

TEST_F(Promocoes, ZerarPontos) {
  pontos("Ana", 0);
  pontos("Bia", 30);
  pontos("Caio", 7);
  const int64_t ana = std::stoll(sql("SELECT id FROM pessoas WHERE nome_razao_social = 'Ana'"));
  const int64_t bia = std::stoll(sql("SELECT id FROM pessoas WHERE nome_razao_social = 'Bia'"));
  auto s = empresa();
  // The return value counts balances that really changed: Ana already has 0, so she does not
  // count.
  EXPECT_EQ(ps::zerar_pontos(s, ana), 0);
  EXPECT_EQ(ps::zerar_pontos(s, bia), 1);
  EXPECT_EQ(sql("SELECT group_concat(pontos) FROM (SELECT pontos FROM pessoas ORDER BY id)"), "0,0,7");
  pontos("Davi", 4);
  // Without an id the reset covers everyone. Bia is already at 0, so only Caio (7) and Davi (4)
  // count.
  EXPECT_EQ(ps::zerar_pontos(s, std::nullopt), 2);
  EXPECT_EQ(ps::zerar_pontos(s, 0), 0);
  EXPECT_EQ(sql("SELECT sum(pontos) FROM pessoas"), "0");
}
