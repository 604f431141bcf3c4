// Filtro da lista: sem caixa e sem acentos (Unicode), "%" e "_" literais, brancos como filtro
// nenhum, ordem de texto do pt-BR; e as listas de referência.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using namespace quelta::cadastro;

namespace {

class Filtro : public cadastro_apoio::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    for (Json d : {Json{{"nome", "Gerência"}, {"descricao", "ÁREA Administrativa"}},
                   Json{{"nome", "gerente geral"}},
                   Json{{"nome", "Promo 100% off"}},
                   Json{{"nome", "a_b"}},
                   Json{{"nome", "axb"}, {"ativo", false}},
                   Json{{"nome", "ÉPOCA"}, {"descricao", "Caixa"}}}) {
      auto s = empresa();
      salvar(s, "grupos_permissao", d);
    }
  }
  std::vector<std::string> nomes(std::string_view filtro, bool inativos = true) {
    auto s = empresa();
    std::vector<std::string> n;
    for (auto& r : listar(s, "grupos_permissao", filtro, inativos)) n.push_back(r.registro.texto("nome"));
    return n;
  }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(Filtro, CasosDoFiltro) {
  struct Caso {
    const char* filtro;
    V esperado;  // na ordem de nome, sem caixa e sem acentos ("ÉPOCA" antes de "Gerência")
  } casos[] = {
      {"GERÊN", {"Gerência", "gerente geral"}},      // caixa Unicode, acento ignorado
      {"geren", {"Gerência", "gerente geral"}},      // sem acento acha "Gerên..."
      {"ger", {"Gerência", "gerente geral"}},
      {"época", {"ÉPOCA"}},                          // maiúscula acentuada dobrada
      {"EPOCA", {"ÉPOCA"}},
      {"área", {"Gerência"}},                        // busca também na descrição
      {"%", {"Promo 100% off"}},                     // "%" só acha a si mesmo
      {"_", {"a_b"}},                                // "_" só acha a si mesmo
      {"a_", {"a_b"}},
      {"  caixa ", {"ÉPOCA"}},                       // filtro aparado
      {"zzz", {}},
  };
  for (const auto& c : casos) EXPECT_EQ(nomes(c.filtro), c.esperado) << c.filtro;
  // Brancos: filtro nenhum, inclusive registros sem descrição.
  EXPECT_EQ(nomes("   ").size(), 6u);
  // Ordem do pt-BR: sem caixa e sem acentos; na ordem binária "ÉPOCA" viria por último.
  EXPECT_EQ(nomes(""), (V{"a_b", "axb", "ÉPOCA", "Gerência", "gerente geral", "Promo 100% off"}));
  // Inativos fora quando pedido.
  EXPECT_EQ(nomes("b", false), V{"a_b"});
  EXPECT_EQ(nomes("b", true), (V{"a_b", "axb"}));
}

TEST_F(Filtro, OpcoesDeReferencia) {
  auto s = empresa();
  Json itens = opcoes_referencia(s, "grupos_permissao");
  ASSERT_EQ(itens.size(), 5u);  // só os ativos
  EXPECT_EQ(itens[0]["rotulo"], "a_b");  // ordem do pt-BR, como a lista
  EXPECT_TRUE(itens[0]["id"].is_number_integer());
  EXPECT_EQ(MENSAGEM_DE(opcoes_referencia(s, "nada")), "Cadastro desconhecido: nada");
  // Produtos: os seis do catálogo inicial, por descrição, rotulados com o código de barras.
  Json produtos = opcoes_referencia(s, "produtos");
  ASSERT_EQ(produtos.size(), 6u);
  EXPECT_EQ(produtos[0]["rotulo"], "7891991010856 — Arroz branco 5kg");
  // Usuários vêm do banco da instalação.
  auto g = instalacao();
  salvar(g, "usuarios", Json{{"nome", "Zé"}, {"login", "ze"}, {"senha", "abcd"}});
  Json usuarios = opcoes_referencia(g, "usuarios");
  ASSERT_EQ(usuarios.size(), 1u);
  EXPECT_EQ(usuarios[0]["rotulo"], "Zé");
}

TEST(TerminaisDoMeioDePagamento, ListaDeIds) {
  EXPECT_TRUE(cadastro::detail::terminal_na_lista("1, 3 ,7", 3));
  EXPECT_TRUE(cadastro::detail::terminal_na_lista(",,12,", 12));
  EXPECT_FALSE(cadastro::detail::terminal_na_lista("1, 31", 3));
  EXPECT_FALSE(cadastro::detail::terminal_na_lista("", 0));
}

TEST_F(Filtro, FormasDePagamentoDoTerminal) {
  const auto& todos = cadastros();
  if (std::none_of(todos.begin(), todos.end(), [](const Cadastro& c) { return c.chave == "formas_pagamento"; }))
    GTEST_SKIP() << "cadastro formas_pagamento ainda não está no catálogo";
  const Cadastro& fp = obter_cadastro("formas_pagamento");
  auto gravar = [&](const char* nome, const char* escopo, const char* terminais, int ordem, bool ativo = true) {
    auto s = empresa();
    auto rc = salvar(s, fp, Json{{"nome", nome}});
    // Escopo, lista e ordem direto na linha: o teste é da escolha, não do formulário.
    auto s2 = empresa();
    auto r = *s2.obter(fp.modelo, rc.registro.id());
    r.definir("escopo", escopo);
    r.definir("terminais", terminais);
    r.definir("ordem", int64_t{ordem});
    r.definir("ativo", ativo);
    s2.commit();
  };
  gravar("Dinheiro", "Todos", "", 2);
  gravar("Cartão", "Selecionar", " 1, 3 ,", 1);
  gravar("Vale", "Selecionar", "31", 0);
  gravar("Cheque", "Todos", "", 0, false);
  auto nomes = [&](std::optional<int64_t> t) {
    auto s = empresa();
    std::vector<std::string> n;
    for (auto& r : formas_pagamento_do_terminal(s, t)) n.push_back(r.texto("nome"));
    return n;
  };
  EXPECT_EQ(nomes(std::nullopt), V{"Dinheiro"});
  EXPECT_EQ(nomes(3), (V{"Cartão", "Dinheiro"}));
  EXPECT_EQ(nomes(31), (V{"Vale", "Dinheiro"}));
  EXPECT_EQ(nomes(7), V{"Dinheiro"});
}

TEST_F(Filtro, PessoasPorPapel) {
  if (!modelos::procurar_tabela("pessoas")) GTEST_SKIP() << "tabela pessoas ainda não está no catálogo";
  {
    auto s = empresa();
    auto a = s.novo("pessoas");
    a.definir("nome_razao_social", "Zeca Cliente");
    a.definir("e_cliente", true);
    auto b = s.novo("pessoas");
    b.definir("nome_razao_social", "Ana Fornecedora");
    b.definir("e_fornecedor", true);
    auto c = s.novo("pessoas");
    c.definir("nome_razao_social", "Bia Inativa");
    c.definir("e_cliente", true);
    c.definir("ativo", false);
    s.commit();
  }
  auto s = empresa();
  auto rotulos = [&](const char* ref) {
    std::vector<std::string> r;
    for (const auto& i : opcoes_referencia(s, ref)) r.push_back(i["rotulo"]);
    return r;
  };
  EXPECT_EQ(rotulos("pessoas"), (V{"Ana Fornecedora", "Zeca Cliente"}));
  EXPECT_EQ(rotulos("pessoas:cliente"), V{"Zeca Cliente"});
  EXPECT_EQ(rotulos("pessoas:fornecedor"), V{"Ana Fornecedora"});
  // Papel desconhecido é recusa com mensagem (a ponte responde `ok` false), nunca SQL montado dele.
  EXPECT_EQ(MENSAGEM_DE(opcoes_referencia(s, "pessoas:astronauta")), "Papel desconhecido: astronauta");
  EXPECT_EQ(MENSAGEM_DE(opcoes_referencia(s, "pessoas:cliente = 1 OR 1")), "Papel desconhecido: cliente = 1 OR 1");
  EXPECT_THROW(opcoes_referencia(s, "pessoas:"), CadastroInvalidoError);
}
