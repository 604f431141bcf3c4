// A base de conhecimento: nenhum link quebrado no catálogo, a busca com os pesos (título acima
// do texto) e sem acentos, o índice por categoria e o corpo partido em texto e links.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "core/services/sistema/ajuda_service.hpp"

using namespace quelta;

namespace {

TEST(Ajuda, CatalogoTemChavesUnicasENenhumLinkQuebrado) {
  const auto& topicos = ajuda::catalogo();
  EXPECT_EQ(topicos.size(), 45u);
  std::set<std::string> chaves;
  const std::regex formato("[a-z0-9-]+");
  for (const auto& t : topicos) {
    EXPECT_TRUE(chaves.insert(t.chave).second) << t.chave;
    EXPECT_TRUE(std::regex_match(t.chave, formato)) << t.chave;
    EXPECT_FALSE(t.corpo.empty()) << t.chave;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(t.corpo.front()))) << t.chave;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(t.corpo.back()))) << t.chave;
    // Todo corpo leva a outro tópico: nenhum é beco sem saída.
    EXPECT_NE(t.corpo.find("[["), std::string::npos) << t.chave;
  }
  EXPECT_TRUE(ajuda::links_invalidos().empty());
  EXPECT_EQ(ajuda::categorias(), (std::vector<std::string>{"Primeiros passos", "Cadastros", "Movimentações",
                                                          "Financeiro", "Ferramentas", "Sistema", "Ajuda"}));
}

TEST(Ajuda, VerificacaoDeLinksAchaCorpoERelacionadoQuebrados) {
  std::vector<ajuda::Topico> topicos = {
      {"a", "X", "A", {}, {"b", "sumido"}, "ver [[b]] e [[nada|Nada]]"},
      {"b", "X", "B", {}, {}, "sem links"},
  };
  using Par = std::pair<std::string, std::string>;
  EXPECT_EQ(ajuda::links_invalidos(topicos), (std::vector<Par>{{"a", "nada"}, {"a", "sumido"}}));
}

TEST(Ajuda, BuscaPesaTituloAcimaDoTextoEIgnoraAcentos) {
  // "backup": título, palavra-chave, chave e corpo, 19 pontos, à frente de quem só cita no texto.
  auto achados = ajuda::buscar("  BACKUP ");
  ASSERT_FALSE(achados.empty());
  EXPECT_EQ(achados.front()->chave, "backup");
  EXPECT_EQ(ajuda::detail::pontos(*achados.front(), "backup"), 19);
  // "visao-geral" cita o backup só no corpo: vem depois.
  auto pos = [&](const char* chave) {
    for (size_t i = 0; i < achados.size(); ++i)
      if (achados[i]->chave == chave) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GT(pos("visao-geral"), 0);

  // Título acima de texto num catálogo pequeno: o título vale 10, o corpo 1.
  const ajuda::Topico no_corpo{"x", "C", "Alfa", {}, {}, "fala de estoque"};
  const ajuda::Topico no_titulo{"y", "C", "Zeta estoque", {}, {}, "nada"};
  EXPECT_GT(ajuda::detail::pontos(no_titulo, "estoque"), ajuda::detail::pontos(no_corpo, "estoque"));

  bool achou_dav = false;
  for (const auto* t : ajuda::buscar("orcamento")) achou_dav |= t->chave == "dav";
  EXPECT_TRUE(achou_dav);
  EXPECT_TRUE(ajuda::buscar("xyzzy-nada").empty());
  EXPECT_EQ(ajuda::buscar("").size(), 45u);
}

TEST(Ajuda, IndiceAgrupaPorCategoriaNaOrdemDoCatalogo) {
  Json tudo = ajuda::indice("");
  ASSERT_EQ(tudo.size(), 7u);
  size_t total = 0;
  for (const Json& c : tudo) total += c["topicos"].size();
  EXPECT_EQ(total, 45u);
  // ordens-faturamento fecha o Financeiro, mesmo vindo depois de boletos no catálogo.
  EXPECT_EQ(tudo[3]["categoria"], "Financeiro");
  EXPECT_EQ(tudo[3]["topicos"].back()["chave"], "ordens-faturamento");
  EXPECT_EQ(tudo[4]["topicos"].size(), 1u);

  Json filtrado = ajuda::indice("cnab");
  ASSERT_EQ(filtrado.size(), 1u);
  EXPECT_EQ(filtrado[0]["categoria"], "Ferramentas");
}

TEST(Ajuda, CorpoEmPartesSeparaTextoDeLinks) {
  std::vector<ajuda::Topico> topicos = {{"alvo", "C", "O Alvo", {}, {}, "x"}};
  Json p = ajuda::partes_do_texto("Veja [[alvo]], [[alvo|aqui]] e [[sumiu]].", topicos);
  Json esperado = Json::parse(R"([
    {"tipo": "texto", "valor": "Veja "},
    {"tipo": "link", "chave": "alvo", "valor": "O Alvo", "valido": true},
    {"tipo": "texto", "valor": ", "},
    {"tipo": "link", "chave": "alvo", "valor": "aqui", "valido": true},
    {"tipo": "texto", "valor": " e "},
    {"tipo": "link", "chave": "sumiu", "valor": "sumiu", "valido": false},
    {"tipo": "texto", "valor": "."}])");
  EXPECT_EQ(p, esperado);
  // Colchetes que não formam link (maiúsculas, rótulo vazio) ficam como texto.
  EXPECT_EQ(ajuda::partes_do_texto("[[Alvo]] [[alvo|]]", topicos).size(), 1u);
  EXPECT_THROW(ajuda::corpo_em_partes("nao-existe"), ajuda::AjudaInvalidaError);
}

}  // namespace
