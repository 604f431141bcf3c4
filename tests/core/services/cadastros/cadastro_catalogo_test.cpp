// Verificação de partida dos catálogos: o catálogo real passa; cada tipo de defeito é achado.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"

using namespace quelta;
using namespace quelta::cadastro;

namespace {

// Ends each problem with a newline, so an empty list gives "" and a failed comparison prints the
// problems themselves instead of just a count.
std::string juntar(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// Matches by substring, so a case below needs only a stable piece of the message and not the table
// or field names around it.
bool tem(const std::vector<std::string>& problemas, std::string_view trecho) {
  return std::any_of(problemas.begin(), problemas.end(),
                     [&](const std::string& p) { return p.find(trecho) != std::string::npos; });
}

// O campo de nome dado da conta de cobrança, posta no lugar do cadastro da lista (o catálogo de
// teste não tem outro campo com condição de exibição).
Campo& condicionado(std::vector<Cadastro>& l, const char* nome) {
  // Overwrites the first entry of the case's own list, so the damage done through the returned
  // reference stays in that list. The reference points into l[0].campos and holds only until that
  // vector is resized or replaced. The name must be a field of contas_cobranca, because the result
  // of the search is dereferenced directly.
  l[0] = obter_cadastro("contas_cobranca");
  return *std::find_if(l[0].campos.begin(), l[0].campos.end(), [&](const Campo& c) { return c.nome == nome; });
}

}  // namespace

TEST(VerificacaoDePartida, CatalogoRealPassa) {
  EXPECT_EQ(juntar(verificar_catalogo(cadastros(), filhos())), "");
  EXPECT_EQ(juntar(sistema::verificar_configuracoes()), "");
  // The "banco declarado" case in the next test does the opposite: it gives this same value to
  // grupos_permissao and expects a complaint.
  EXPECT_EQ(obter_cadastro("usuarios").banco, Banco::instalacao);
}

TEST(VerificacaoDePartida, AchaCadaDefeito) {
  // Starting point for the cases: each one damages a copy of this entry, so it has to be free of
  // the defects being looked for.
  Cadastro bom = obter_cadastro("grupos_permissao");
  struct Caso {
    const char* trecho;
    std::function<void(std::vector<Cadastro>&, MapaFilhos&)> estragar;
  } casos[] = {
      {"chave repetida", [](auto& l, auto&) { l.push_back(l[0]); }},
      {"tabela inexistente", [](auto& l, auto&) { l[0].modelo = "nada"; }},
      {"coluna inexistente", [](auto& l, auto&) { l[0].campos[0].nome = "nada"; }},
      {"tipo desconhecido", [](auto& l, auto&) { l[0].campos[0].tipo = "texo"; }},
      {"coluna da lista sem campo", [](auto& l, auto&) { l[0].colunas.push_back("nada"); }},
      {"ordenar_por inexistente", [](auto& l, auto&) { l[0].ordenar_por = "nada"; }},
      {"campo de busca", [](auto& l, auto&) { l[0].campos_busca.push_back("ativo"); }},
      {"campo_rotulo inexistente", [](auto& l, auto&) { l[0].campo_rotulo = "nada"; }},
      {"referência desconhecida",
       [](auto& l, auto&) {
         l[0].campos.push_back({.nome = "descricao2", .rotulo = "X", .tipo = "referencia",
                                .referencia = "nada", .virtual_ = true});
       }},
      {"padrão fora das opções",
       [](auto& l, auto&) {
         // The type, the options and the default change together: with "A" as the sole option of a
         // select, the default "B" falls outside the list.
         l[0].campos[0].tipo = "select";
         l[0].campos[0].opcoes = {{"A", "A"}};
         l[0].campos[0].padrao = "B";
       }},
      {"escopo de permissões", [](auto& l, auto&) { l[0].campos[2].referencia = "outro"; }},
      {"banco declarado", [](auto& l, auto&) { l[0].banco = Banco::instalacao; }},
      {"sem descrição em FILHOS", [](auto& l, auto&) { l[0].filhos = {"itens"}; }},
      {"não aponta para",
       [](auto& l, auto& m) {
         // Unlike the case before, the child does have a description in the map, under the
         // parent's key plus "." plus the child's name. What is left to find is the link:
         // categoria_id of produtos does not lead to the table of grupos_permissao.
         l[0].filhos = {"itens"};
         m.emplace("grupos_permissao.itens", Filho{.chave = "grupos_permissao.itens", .modelo = "produtos",
                                                   .chave_pai = "categoria_id", .campos = {"descricao"}});
       }},
      {"campo filho inexistente",
       [](auto& l, auto& m) {
         // The parent moves to categorias so that categoria_id fits as the link, and its fields,
         // columns and search are rewritten for that table. The entry's key stays the same, which
         // is why the map still uses "grupos_permissao.itens". The defect left for the child is
         // its field "nada".
         l[0].modelo = "categorias";
         l[0].campos = {{.nome = "nome", .rotulo = "Nome"}};
         l[0].colunas = {"nome"};
         l[0].campos_busca = {};
         l[0].filhos = {"itens"};
         m.emplace("grupos_permissao.itens", Filho{.chave = "grupos_permissao.itens", .modelo = "produtos",
                                                   .chave_pai = "categoria_id", .campos = {"nada"}});
       }},
      {"condição de exibição sobre o que não é select",
       [](auto& l, auto&) { condicionado(l, "convenio").oculto_quando->campo = "nome"; }},
      {"condição de exibição sobre o que não é select",
       [](auto& l, auto&) { condicionado(l, "convenio").oculto_quando->campo = "nada"; }},
      {"condição de exibição com valor fora das opções",
       [](auto& l, auto&) { condicionado(l, "convenio").oculto_quando->valores.push_back("Nubank"); }},
      {"obrigatório com condição de exibição", [](auto& l, auto&) { condicionado(l, "convenio").obrigatorio = true; }},
      {"nenhum cadastro usa",
       [](auto&, auto& m) { m.emplace("x.y", Filho{.chave = "x.y", .modelo = "produtos", .chave_pai = "categoria_id", .campos = {}}); }},
  };
  // List and map are built anew in each round, so one defect can't leak into the next. The map
  // starts empty, so a case that needs a described child has to add it.
  for (const auto& c : casos) {
    std::vector<Cadastro> lista = {bom};
    MapaFilhos mapa;
    c.estragar(lista, mapa);
    auto problemas = verificar_catalogo(lista, mapa);
    // Other problems may come along, since one change can break several rules; the expected one
    // just has to be among them. The whole list is printed when it is not.
    EXPECT_TRUE(tem(problemas, c.trecho)) << c.trecho << "\n" << juntar(problemas);
  }
}

TEST(EsquemaDoCadastro, ChavesEmOrdemParaAPagina) {
  Json e = esquema_json(obter_cadastro("usuarios"));
  std::vector<std::string> chaves;
  // Collects the keys in the order the object yields them. The vector comparison then fails on a
  // missing, extra or moved key; a JSON type that sorts its keys would put "campo_rotulo" first
  // instead of "titulo".
  for (auto it = e.begin(); it != e.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"titulo", "singular", "campo_rotulo", "campos", "colunas", "filhos"}));
  EXPECT_EQ(e["titulo"], "Gerenciar Usuários");
  // Stops the test here if the count differs, since the checks below read fixed positions up to 5.
  ASSERT_EQ(e["campos"].size(), 9u);
  EXPECT_EQ(e["campos"][3]["nome"], "grupo_permissao_id");
  EXPECT_EQ(e["campos"][3]["referencia"], "grupos_permissao");
  // The key itself has to be absent: "virtual" sent with the value false would fail too.
  EXPECT_FALSE(e["campos"][3].contains("virtual"));
  EXPECT_EQ(e["campos"][5]["padrao"], true);
}
