// Entradas básicas sobre o motor: padrões e recusas das mensagens que o usuário lê, a árvore de
// categorias sem ciclos, as coleções filhas substituídas, as formas de pagamento por terminal e a
// exclusão recusada de um registro que outro ainda usa.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;
namespace cad = quelta::cadastro;

namespace {

// Keys the catalog test walks twice, once to look each entry up and once to pick out its problems,
// so a key missing from this list goes unchecked there.
const char* const MINHAS[] = {"categorias", "servicos", "compromissos", "tarefas", "contratos",
                              "tarefas_faturamento", "formas_pagamento", "condicoes_pagamento"};

// Each helper opens its own empresa() and lets it go on return, so what one call saved has to be
// found by the next through the database, not through a shared object.
class CadastrosBase : public Banco {
 protected:
  // For data a test needs accepted: the call is not wrapped in MENSAGEM_DE, and the id it returns
  // feeds later references.
  int64_t salvar(const char* chave, const Json& dados) {
    auto s = empresa();
    return cad::salvar(s, chave, dados).registro.id();
  }
  // Returns the refusal text, or an empty string when the save goes through. An accepted case
  // really writes its record, which later counts and queries in the same test will see.
  std::string erro(const char* chave, const Json& dados) {
    auto s = empresa();
    return MENSAGEM_DE(cad::salvar(s, chave, dados));
  }
  // Sets e_cliente because a contract's pessoa_id accepts only someone with that role; a person
  // saved just as a supplier is refused.
  int64_t cliente(const char* nome = "Zazid") {
    auto s = empresa();
    return pessoa_service::salvar(s, Json{{"nome_razao_social", nome}, {"e_cliente", true}}).pessoa.id();
  }
};

}  // namespace

TEST(CadastrosBaseCatalogo, DescricoesApontamParaOQueExiste) {
  std::vector<cad::Cadastro> minhas;
  for (const char* chave : MINHAS) minhas.push_back(cad::obter_cadastro(chave));
  // As referências de categorias e de serviços são a outras entradas do catálogo inteiro.
  std::vector<cad::Cadastro> todos = cad::cadastros();
  // The whole catalog goes in, but only problems of the keys in MINHAS fail this test; those of
  // other entries are passed over.
  auto problemas = cad::verificar_catalogo(todos, cad::filhos());
  // The colon closes the key, so "cadastro tarefas:" does not also match a problem reported for
  // "cadastro tarefas_faturamento:".
  for (const std::string& p : problemas)
    for (const char* chave : MINHAS)
      EXPECT_EQ(p.find(std::string("cadastro ") + chave + ":"), std::string::npos) << p;
  // The key and the modelo may differ: callers ask for formas_pagamento while the entry works on
  // meios_pagamento.
  EXPECT_EQ(cad::obter_cadastro("formas_pagamento").modelo, "meios_pagamento");
}

TEST_F(CadastrosBase, PadroesERecusasDasEntradas) {
  // Limits are probed at the edge: 100 is accepted as a down payment and 100.01 refused, day 29
  // fails against 28, and 366 against 365. "12.0" is refused for a whole-number field even though
  // its value is whole. 2024-02-29 is a real leap day, while 2024-02-30 fails the calendar check.
  struct Caso {
    const char* chave;
    Json dados;
    const char* mensagem;  // vazio: grava
  } casos[] = {
      {"contratos", {{"titulo", "T"}, {"periodicidade", "Quinzenal"}}, "Valor inválido em Periodicidade: Quinzenal"},
      {"contratos", {{"titulo", "T"}, {"valor", "-1"}}, "Valor por ciclo (R$) não pode ser negativo."},
      {"contratos", {{"titulo", "T"}, {"dia_vencimento", 29}}, "Dia de vencimento não pode ser maior que 28."},
      {"contratos", {{"titulo", "T"}, {"automacao_ativa", true}}, "Automação exige um serviço de NFS-e."},
      {"contratos", {{"titulo", "T"}, {"data_inicio", "2024-05-10"}, {"data_fim", "2024-05-01"}},
       "A data de fim não pode ser anterior à de início."},
      {"contratos", {{"titulo", "T"}, {"data_inicio", "2024-02-30"}}, "Início: data inválida (use AAAA-MM-DD)."},
      {"compromissos", {{"titulo", "DAS"}, {"data_vencimento", "2024-02-29"}, {"dias_antecedencia_alerta", "12.0"}},
       "Alertar com (dias) deve ser um número inteiro."},
      {"compromissos", {{"titulo", "DAS"}, {"data_vencimento", "2024-02-29"}, {"dias_antecedencia_alerta", 366}},
       "Alertar com (dias) não pode ser maior que 365."},
      {"compromissos", {{"titulo", "DAS"}}, "O campo Vencimento é obrigatório."},
      {"condicoes_pagamento", {{"nome", "3x"}, {"percentual_entrada", "100"}}, ""},
      {"condicoes_pagamento", {{"nome", "3x"}, {"percentual_entrada", "100.01"}}, "Entrada (%) não pode ser maior que 100."},
      {"condicoes_pagamento", {{"nome", "3x"}, {"intervalo_dias", 0}}, "Intervalo entre parcelas (dias) não pode ser menor que 1."},
      {"tarefas", {{"titulo", "SPED"}, {"dia_execucao", 32}}, "Dia de execução não pode ser maior que 31."},
      {"tarefas", {{"titulo", "SPED"}, {"modelo", "nfce"}}, ""},
      {"formas_pagamento", {{"nome", "Pix"}, {"tipo", "Cheque"}}, "Valor inválido em Tipo: Cheque"},
      {"servicos", {{"codigo", "01"}}, "O campo Descrição é obrigatório."},
  };
  const int64_t pessoa = cliente();
  for (auto& c : casos) {
    // Works on a copy, so the failure output below prints the row as written in the table, without
    // the added client.
    Json dados = c.dados;
    // Contracts get a valid client so that a complaint about the person can't take the place of
    // the message under test.
    if (std::string(c.chave) == "contratos") dados["pessoa_id"] = pessoa;
    EXPECT_EQ(erro(c.chave, dados), c.mensagem) << c.chave << " " << c.dados.dump();
  }

  auto s = empresa();
  // Only the name is sent, so the colour and the active flag checked next come from the entry's
  // defaults.
  auto cat = cad::salvar(s, "categorias", Json{{"nome", "Bebidas"}});
  EXPECT_EQ(cat.registro.texto("cor"), "#1E3A5F");
  EXPECT_TRUE(cat.registro.booleano("ativo"));
  auto serv = cad::salvar(s, "servicos", Json{{"codigo", "01"}, {"descricao", "Manutenção"}});
  // Read through registro_json, which shows that the default reaches the JSON as the number 1 and
  // not as text.
  EXPECT_EQ(cad::registro_json(cad::obter_cadastro("servicos"), serv)["exigibilidade"], 1);
  // Two inputs are normalised on the way in: "mensal" takes the spelling of the listed option,
  // "Mensal", and "1.234,56" is read with a dot for thousands and a comma for decimals, giving
  // 1234.56.
  auto con = cad::salvar(s, "contratos", Json{{"titulo", "Suporte"}, {"pessoa_id", pessoa},
                                              {"periodicidade", "mensal"}, {"valor", "1.234,56"}});
  EXPECT_EQ(con.registro.texto("periodicidade"), "Mensal");
  EXPECT_EQ(con.registro.decimal("valor"), Decimal::de_texto("1234.56"));
  auto com = cad::salvar(s, "compromissos", Json{{"titulo", "DAS"}, {"data_vencimento", "2024-02-29"}});
  // A date sent without a time is stored as midnight, with six decimal places of seconds.
  EXPECT_EQ(com.registro.instante("data_vencimento")->armazenado(), "2024-02-29 00:00:00.000000");
  EXPECT_EQ(com.registro.inteiro("dias_antecedencia_alerta"), 5);
}

// Referências gravadas apontam para o que existe e, em pessoas:{papel}, para quem tem o papel; a
// mensagem nomeia o campo pelo rótulo e nada é gravado.
TEST_F(CadastrosBase, ReferenciasExistemETemOPapelPedido) {
  const int64_t zazid = cliente();
  int64_t fornecedor, servico;
  {
    auto s = empresa();
    // Ângela is only a supplier, so her id exists but lacks the role the contract asks for; that
    // separates the "não está cadastrado" message from the "não existe" one.
    fornecedor = pessoa_service::salvar(s, Json{{"nome_razao_social", "Ângela"}, {"e_fornecedor", true}}).pessoa.id();
    servico = cad::salvar(s, "servicos", Json{{"codigo", "01"}, {"descricao", "Suporte"}}).registro.id();
  }
  struct Caso {
    Json dados;
    std::string mensagem;  // vazio: grava
  } casos[] = {
      {{{"titulo", "C"}, {"pessoa_id", 999}}, "Cliente: o registro escolhido não existe."},
      {{{"titulo", "C"}, {"pessoa_id", fornecedor}}, "Cliente: \u201CÂngela\u201D não está cadastrado como cliente."},
      {{{"titulo", "C"}, {"pessoa_id", zazid}, {"servico_id", 777}}, "Serviço da NFS-e: o registro escolhido não existe."},
      {{{"titulo", "C"}, {"pessoa_id", zazid}, {"servico_id", servico}}, ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(erro("contratos", c.dados), c.mensagem) << c.dados.dump();
  auto s = empresa();
  // Four saves were tried and just the last row was acceptable, so a count of 1 proves the three
  // refusals left nothing behind.
  EXPECT_EQ(s.consulta("contratos").contar(), 1);
  // A referência já gravada não é conferida de novo: o contrato cujo serviço o ponto de venda
  // apagou por fora continua editável; trocar para outro inexistente, não.
  const int64_t contrato = s.consulta("contratos").primeiro()->id();
  // Deletes by direct SQL because cad::excluir would refuse a service that a contract still uses.
  sqlite(pasta() / "quelta_pdv.db", "DELETE FROM servicos WHERE id = " + std::to_string(servico));
  // Sends the same servico_id that is already stored. The value did not change, so the missing
  // service is no obstacle and the new title is accepted.
  EXPECT_EQ(erro("contratos", {{"id", contrato}, {"titulo", "C2"}, {"pessoa_id", zazid}, {"servico_id", servico}}), "");
  // Only one service was ever created here, so its id plus one is a different value that points at
  // nothing, and a changed reference is checked.
  EXPECT_EQ(erro("contratos", {{"id", contrato}, {"servico_id", servico + 1}}),
            "Serviço da NFS-e: o registro escolhido não existe.");
}

TEST_F(CadastrosBase, CategoriaNaoFechaCicloNemApontaParaPaiInexistente) {
  // Builds the chain A > B > C, each category the parent of the next, which the cases below try to
  // bend back on itself.
  const int64_t a = salvar("categorias", {{"nome", "A"}});
  const int64_t b = salvar("categorias", {{"nome", "B"}, {"categoria_pai_id", a}});
  const int64_t c = salvar("categorias", {{"nome", "C"}, {"categoria_pai_id", b}});
  // Pointing A at B closes a loop of two and pointing A at C a loop of three, so looking only at
  // direct children would miss the second. The unknown parent 999 is tried both on an update and
  // on a new record.
  struct Caso {
    Json dados;
    const char* mensagem;
  } casos[] = {
      {{{"id", a}, {"categoria_pai_id", a}}, "Uma categoria não pode ser pai dela mesma."},
      {{{"id", a}, {"categoria_pai_id", c}}, "Uma categoria não pode ter como pai uma de suas subcategorias."},
      {{{"id", a}, {"categoria_pai_id", b}}, "Uma categoria não pode ter como pai uma de suas subcategorias."},
      {{{"id", b}, {"categoria_pai_id", c}}, "Uma categoria não pode ter como pai uma de suas subcategorias."},
      {{{"id", a}, {"categoria_pai_id", 999}}, "Categoria pai não encontrada."},
      {{{"nome", "D"}, {"categoria_pai_id", 999}}, "Categoria pai não encontrada."},
  };
  for (auto& k : casos) EXPECT_EQ(erro("categorias", k.dados), k.mensagem) << k.dados.dump();
  // Nada mudou: A continua raiz. Mover C para a raiz e pendurar A nela é permitido.
  auto s = empresa();
  EXPECT_TRUE(cad::obter(s, "categorias", a).registro.nulo("categoria_pai_id"));
  // The order matters: C must become a root first, because while it hangs under B, putting A below
  // it would close the loop. Afterwards the tree reads C > A > B. An explicit null clears the
  // parent.
  EXPECT_EQ(erro("categorias", {{"id", c}, {"categoria_pai_id", nullptr}}), "");
  EXPECT_EQ(erro("categorias", {{"id", a}, {"categoria_pai_id", c}}), "");
}

TEST_F(CadastrosBase, ColecoesFilhasSubstituidasSoQuandoMandadas) {
  const int64_t pessoa = cliente();
  auto s = empresa();
  // The first item has a price but an empty description and is dropped; the second is kept with
  // its spaces trimmed. Two rows sent, one stored.
  auto con = cad::salvar(s, "contratos",
                         Json{{"titulo", "Suporte"}, {"pessoa_id", pessoa}, {"tipo_valor", "PorItens"},
                              {"itens", Json::array({Json{{"descricao", ""}, {"preco_unitario", "9"}},
                                                     Json{{"descricao", " Manutenção "}}})}});
  // ASSERT rather than EXPECT, since the code further down indexes the first item.
  ASSERT_EQ(con.filhos["itens"].size(), 1u);
  // Números das linhas filhas seguem a regra da página, como os do formulário.
  auto outro = cad::salvar(s, "contratos",
                           Json{{"titulo", "Visitas"}, {"pessoa_id", pessoa}, {"tipo_valor", "PorItens"},
                                {"itens", Json::array({Json{{"descricao", "Visita"},
                                                            {"preco_unitario", "1.234,56"}}})}});
  EXPECT_EQ(outro.filhos["itens"].at(0).decimal("preco_unitario"), quelta::Decimal::de_texto("1234.56"));
  const auto& item = con.filhos["itens"][0];
  EXPECT_EQ(item.texto("descricao"), "Manutenção");
  EXPECT_EQ(item.texto("unidade"), "un");
  // The price of 9 belonged to the dropped row; the kept one sent no price and gets zero, just as
  // it gets the unit "un" by default.
  EXPECT_TRUE(item.decimal("preco_unitario").zero());
  EXPECT_EQ(item.inteiro("ordem"), 1);

  const int64_t id = con.registro.id();
  // Without the "itens" key the stored items stay as they are, so a partial update can change the
  // title alone.
  auto sem_chave = cad::salvar(s, "contratos", Json{{"id", id}, {"titulo", "Suporte 2"}});
  EXPECT_EQ(sem_chave.filhos["itens"].size(), 1u);
  // An empty array is different from a missing key: it replaces the collection with nothing.
  auto vazia = cad::salvar(s, "contratos", Json{{"id", id}, {"itens", Json::array()}});
  EXPECT_TRUE(vazia.filhos["itens"].empty());
  // Counts in the table itself, so the rows are known to be gone and not just absent from the
  // returned object.
  EXPECT_EQ(s.consulta("itens_contrato").onde("contrato_id", "=", id).contar(), 0);

  // A row whose contrato_id is empty is dropped like the item without a description. The
  // ultima_execucao sent here raises no error; its value is simply not taken.
  auto tarefa = cad::salvar(s, "tarefas_faturamento",
                            Json{{"nome", "Mensal"}, {"ultima_execucao", "2024-01-01"},
                                 {"itens", Json::array({Json{{"contrato_id", id}}, Json{{"contrato_id", ""}}})}});
  ASSERT_EQ(tarefa.filhos["itens"].size(), 1u);
  EXPECT_EQ(tarefa.filhos["itens"][0].inteiro("contrato_id"), id);
  EXPECT_TRUE(tarefa.registro.nulo("ultima_execucao"));  // somente leitura
}

TEST_F(CadastrosBase, FormasDePagamentoDoTerminal) {
  salvar("formas_pagamento", {{"nome", "Dinheiro"}, {"ordem", 2}});
  std::vector<int64_t> pdv;
  for (const char* ident : {"P1", "P2", "P3", "P4", "P5"})
    pdv.push_back(salvar("terminais", {{"nome", ident}, {"identificador", ident}}));
  // Deliberately untidy, with spaces around the ids and a trailing comma. If the ids start at 1
  // this reads " 2 , 5 ,", and both terminals must still be recognised.
  const std::string escolhidos = " " + std::to_string(pdv[1]) + " , " + std::to_string(pdv[4]) + " ,";
  salvar("formas_pagamento", {{"nome", "Vale"}, {"ordem", 1}, {"escopo", "Selecionar"}, {"terminais", escolhidos}});
  // Its ordem of 0 would put Pix first in each list, so its absence below shows that inactive
  // methods are filtered out.
  salvar("formas_pagamento", {{"nome", "Pix"}, {"ordem", 0}, {"ativo", false}});
  // Joins the names in the order received, so one comparison checks both which methods appear and
  // how they are sorted.
  auto nomes = [&](std::optional<int64_t> t) {
    auto s = empresa();
    std::string r;
    for (auto& f : cad::formas_pagamento_do_terminal(s, t)) r += f.texto("nome") + ";";
    return r;
  };
  EXPECT_EQ(nomes(pdv[1]), "Vale;Dinheiro;");
  EXPECT_EQ(nomes(pdv[4]), "Vale;Dinheiro;");
  // 25 is no terminal created here. With 2 and 5 chosen, it would match only if the ids were
  // compared as loose digits instead of as separate numbers.
  EXPECT_EQ(nomes(25), "Dinheiro;");
  // With no terminal given, a method limited to selected terminals is left out and the
  // unrestricted one remains.
  EXPECT_EQ(nomes(std::nullopt), "Dinheiro;");
}

TEST_F(CadastrosBase, ExclusaoRecusadaEnquantoOutroRegistroUsa) {
  // Sets up two chains of use: the billing task's item uses the contract, which uses the client
  // and the service; the product uses the child category, which uses its parent.
  const int64_t pessoa = cliente();
  const int64_t servico = salvar("servicos", {{"codigo", "1"}, {"descricao", "Suporte"}});
  // Automation is on, which demands a service, so the contract holds a reference to it.
  const int64_t contrato = salvar("contratos", {{"titulo", "C"}, {"pessoa_id", pessoa},
                                                {"automacao_ativa", true}, {"servico_id", servico}});
  const int64_t tarefa = salvar("tarefas_faturamento",
                                {{"nome", "F"}, {"itens", Json::array({Json{{"contrato_id", contrato}}})}});
  const int64_t pai = salvar("categorias", {{"nome", "Pai"}});
  const int64_t filha = salvar("categorias", {{"nome", "Filha"}, {"categoria_pai_id", pai}});
  {
    auto s = empresa();
    produto_service::salvar(s, Json{{"codigo_barras", "111"}, {"descricao", "X"}, {"preco", "1"},
                                    {"categoria_id", filha}});
  }
  auto erro_excluir = [&](const char* chave, int64_t id) {
    auto s = empresa();
    return MENSAGEM_DE(cad::excluir(s, chave, id));
  };
  // People are deleted through pessoa_service, yet the refusal must read the same as the one from
  // cad::excluir.
  auto erro_pessoa = [&] {
    auto s = empresa();
    return MENSAGEM_DE(pessoa_service::excluir(s, pessoa));
  };
  EXPECT_EQ(erro_excluir("servicos", servico), "Não é possível excluir: este registro é usado em Contratos (1 registro).");
  // O contrato é usado por um item (não possuído por ele) de uma tarefa de faturamento.
  EXPECT_EQ(erro_excluir("contratos", contrato).rfind("Não é possível excluir: este registro é usado em ", 0), 0u);
  EXPECT_EQ(erro_excluir("categorias", pai), "Não é possível excluir: este registro é usado em Categorias (1 registro).");
  EXPECT_NE(erro_excluir("categorias", filha).find("Não é possível excluir"), std::string::npos);
  EXPECT_EQ(erro_pessoa(), "Não é possível excluir: este registro é usado em Contratos (1 registro).");

  // Desfeitos os usos, de baixo para cima, tudo sai.
  EXPECT_EQ(erro_excluir("tarefas_faturamento", tarefa), "");
  // Possible only now that the task is gone, since its item pointed at this contract. The contract
  // in turn has to go before the service and the client.
  EXPECT_EQ(erro_excluir("contratos", contrato), "");
  EXPECT_EQ(erro_excluir("servicos", servico), "");
  EXPECT_EQ(erro_pessoa(), "");
  auto s = empresa();
  // The task's items belong to it and leave with it, so they did not block its deletion and no
  // orphan rows remain.
  EXPECT_EQ(s.consulta("tarefa_faturamento_itens").contar(), 0);
}

// Uma categoria que é pai dela mesma (gravada assim por um arquivo antigo ou pelo outro programa;
// a tela recusa) não se impede de sair: ela mesma não conta como uso. Uma filha de verdade conta.
TEST_F(CadastrosBase, CategoriaPaiDelaMesmaPodeSerExcluida) {
  const int64_t sozinha = salvar("categorias", {{"nome", "Sozinha"}});
  const int64_t com_filha = salvar("categorias", {{"nome", "Com filha"}});
  salvar("categorias", {{"nome", "Filha"}, {"categoria_pai_id", com_filha}});
  // Written by direct SQL because cad::salvar refuses a category as its own parent. "Com filha"
  // now has two rows pointing at it, itself and "Filha", yet the message expected below counts 1.
  sqlite(database::caminho_banco_legado(),
         "UPDATE categorias SET categoria_pai_id = id WHERE id IN (" + std::to_string(sozinha) + ", " +
             std::to_string(com_filha) + ")");
  struct Caso {
    int64_t id;
    const char* mensagem;
  } casos[] = {
      {com_filha, "Não é possível excluir: este registro é usado em Categorias (1 registro)."},
      {sozinha, ""},
  };
  for (const Caso& c : casos) {
    auto s = empresa();
    EXPECT_EQ(MENSAGEM_DE(cad::excluir(s, "categorias", c.id)), c.mensagem) << c.id;
  }
  // Only "Sozinha" is gone; the refused category and its child are still stored.
  EXPECT_EQ(sqlite(database::caminho_banco_legado(), "SELECT group_concat(nome, ';') FROM categorias ORDER BY id"),
            "Com filha;Filha");
}
