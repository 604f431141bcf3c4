// Relatórios e painel pela ponte: a lista na ordem do catálogo, a chave normalizada pela guarda,
// a recusa do período como `ok` false com a frase do serviço, a chave desconhecida, e a guarda
// por relatório e do painel (os contadores pedem só login).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteRelatorios : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  VevazoApi api;
};

TEST_F(PonteRelatorios, RelatoriosPainelEGuarda) {
  EXPECT_EQ(chamar("resumo")["requer_login"], true);
  admin_sem_troca_de_senha();
  ASSERT_EQ(chamar("entrar", {"admin", apoio_acesso::SENHA_INICIAL})["ok"], true);
  const Json lista = chamar("listar_relatorios");
  ASSERT_EQ(lista["relatorios"].size(), 9u);
  EXPECT_EQ(lista["relatorios"][0].dump(), R"({"chave":"dre","rotulo":"DRE"})");
  EXPECT_EQ(lista["relatorios"][8].dump(), R"({"chave":"nfse_iss","rotulo":"NFS-e / ISS"})");

  const Json r = chamar("gerar_relatorio", Json{{"chave", " Curva_ABC "}, {"inicio", "2026-01-01"}, {"fim", "2026-01-31"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["titulo"], "Curva ABC de Produtos");
  EXPECT_EQ(r["colunas"][5].dump(), R"({"nome":"acumulada","rotulo":"Acumulada","tipo":"percentual"})");
  EXPECT_EQ(r["linhas"].size(), 0u);

  EXPECT_EQ(chamar("gerar_relatorio", {"vendas", "2026-02-01", "2026-01-01"}).dump(),
            R"({"ok":false,"erro":"A data final não pode ser anterior à inicial."})");
  const Json desconhecido = chamar("gerar_relatorio", {"lucro"});
  EXPECT_EQ(desconhecido["ok"], false);
  EXPECT_EQ(desconhecido["erro"], "Relatório desconhecido: lucro");
  const Json g = chamar("graficos");
  ASSERT_EQ(g["ok"], true) << g.dump();
  EXPECT_EQ(g["vendas_periodo"]["pontos"].size(), 14u);
  EXPECT_TRUE(g.contains("formas_pagamento") && g.contains("top_produtos") && g.contains("contas")) << g.dump();
  EXPECT_EQ(chamar("resumo")["ok"], true);

  // Operador só com o relatório de vendas: os outros relatórios e os gráficos são recusados, os
  // contadores não.
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Vendas", "RelVendas"));
  chamar("sair");
  ASSERT_EQ(chamar("entrar", {"ana", "senha-ana"})["ok"], true);
  EXPECT_EQ(chamar("gerar_relatorio", {"vendas"})["ok"], true);
  EXPECT_EQ(chamar("gerar_relatorio", {"dre"})["sem_permissao"], true);
  EXPECT_EQ(chamar("graficos")["sem_permissao"], true);
  EXPECT_EQ(chamar("resumo")["ok"], true);
  EXPECT_EQ(chamar("listar_relatorios")["ok"], true);
}

}  // namespace
