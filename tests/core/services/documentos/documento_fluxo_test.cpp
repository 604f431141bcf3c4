// Fluxo dos documentos: a tabela de transições de cada entrada (status x ação -> permitido e
// destino), os efeitos de estoque de uma entrada de teste, os status que travam edição e exclusão.
#include <gtest/gtest.h>

#include <map>

#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "core/services/produtos/estoque_service.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

// Por entrada: para cada status, as ações permitidas e o destino de cada uma. Toda ação fora
// desta tabela é recusada com a mensagem do status atual.
struct Transicoes {
  const char* chave;
  // Status, then action, then destination: for pedidos, "Aberto" and "converter" give
  // "Convertido". The test walks only the statuses listed, so one left out is not exercised at
  // all, while an action left out must be refused.
  std::map<std::string, std::map<std::string, std::string>> permitidas;
};

// In the last three types cancelar is listed under every status, the cancelled one included, where
// it leads back to the same status. pedidos differs: it cancels only from Aberto and returns to
// Aberto through reabrir.
const Transicoes TABELAS[] = {
    {"pedidos",
     {{"Aberto", {{"converter", "Convertido"}, {"cancelar", "Cancelado"}}},
      {"Convertido", {{"reabrir", "Aberto"}}},
      {"Cancelado", {{"reabrir", "Aberto"}}}}},
    {"orcamentos",
     {{"Rascunho", {{"enviar", "Enviado"}, {"aprovar", "Aprovado"}, {"recusar", "Recusado"}, {"cancelar", "Cancelado"}}},
      {"Enviado", {{"aprovar", "Aprovado"}, {"recusar", "Recusado"}, {"cancelar", "Cancelado"}}},
      {"Aprovado", {{"converter", "Convertido"}, {"cancelar", "Cancelado"}}},
      {"Recusado", {{"cancelar", "Cancelado"}}},
      {"Convertido", {{"cancelar", "Cancelado"}}},
      {"Cancelado", {{"cancelar", "Cancelado"}}}}},
    {"ordens_servico",
     {{"Orcamento", {{"abrir", "Aberta"}, {"cancelar", "Cancelada"}}},
      {"Aberta", {{"finalizar", "Finalizada"}, {"cancelar", "Cancelada"}}},
      {"Finalizada", {{"faturar", "Faturada"}, {"cancelar", "Cancelada"}}},
      {"Faturada", {{"cancelar", "Cancelada"}}},
      {"Cancelada", {{"cancelar", "Cancelada"}}}}},
    {"ordens_faturamento",
     {{"Rascunho", {{"emitir", "Emitida"}, {"cancelar", "Cancelada"}}},
      {"Emitida", {{"transmitir", "Transmitida"}, {"cancelar", "Cancelada"}}},
      {"Transmitida", {{"enviar", "Enviada"}, {"cancelar", "Cancelada"}}},
      {"Enviada", {{"cancelar", "Cancelada"}}},
      {"Cancelada", {{"cancelar", "Cancelada"}}}}},
};

// Adds the records that the two kinds of order depend on: a contract, with the customer it belongs
// to, and a service type. They are created again for each test.
class Fluxo : public Documentos {
 protected:
  void SetUp() override {
    Documentos::SetUp();
    auto s = empresa();
    cliente = pessoa_service::salvar(s, Json{{"nome_razao_social", "Oficina Boa Vista"}, {"e_cliente", true}}).pessoa.id();
    contrato = cadastro::salvar(s, "contratos", Json{{"titulo", "Suporte mensal"}, {"pessoa_id", cliente}}).registro.id();
    // No id is given here, yet minimo refers to this type as 1, so it must be the first row of its
    // table.
    s.executar("INSERT INTO tipos_ordem_servico (uuid, criado_em, alterado_em, chave, nome, categoria, ativo) "
               "VALUES ('t1', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 'oficina', 'Oficina', 'Automotivo', 1)");
    // Sessions opened later by the tests can see the inserted type only after this commit.
    s.commit();
  }
  // Um documento mínimo válido de cada tipo.
  Json minimo(const std::string& chave) const {
    Json d{{"itens", {item("Serviço", "1", "10")}}};
    if (chave == "ordens_servico") {
      d["tipo_os_id"] = 1;
      // Peça: faturar um serviço pediria o serviço de NFS-e, que não é o assunto das transições.
      d["itens"][0]["tipo"] = "Peca";
    }
    if (chave == "ordens_faturamento") {
      d["contrato_id"] = contrato;
      d["competencia"] = "2026-03-01";
    }
    return d;
  }
  int64_t cliente = 0, contrato = 0;
};

}  // namespace

// Crosses the listed statuses with every action of the catalogue entry, so a new action missing
// from TABELAS is expected to be refused. For pedidos in Convertido, converter must fail, while
// reabrir must lead to Aberto.
TEST_F(Fluxo, TabelasDeTransicao) {
  for (const Transicoes& tab : TABELAS) {
    const ds::Documento& d = ds::obter_documento(tab.chave);
    const int64_t id = salvar(tab.chave, minimo(tab.chave)).cabecalho.id();
    for (const auto& [status, permitidas] : tab.permitidas) {
      for (const ds::Acao& a : d.acoes) {
        SCOPED_TRACE(std::string(tab.chave) + ": " + status + " x " + a.chave);
        // O status de partida é posto direto no arquivo, como outro caminho o deixaria.
        sql("UPDATE " + d.modelo + " SET " + d.campo_status + " = '" + status + "' WHERE id = " + std::to_string(id));
        auto it = permitidas.find(a.chave);
        if (it == permitidas.end()) {
          EXPECT_EQ(MENSAGEM_DE(acao(tab.chave, id, a.chave.c_str())),
                    "Ação '" + a.rotulo + "' não é permitida com o status atual (" + status + ").");
          // A refusal must also leave the stored status untouched, which the message alone would
          // not show.
          EXPECT_EQ(sql("SELECT " + d.campo_status + " FROM " + d.modelo + " WHERE id = " + std::to_string(id)), status);
        } else {
          EXPECT_EQ(acao(tab.chave, id, a.chave.c_str()).cabecalho.texto(d.campo_status), it->second);
        }
      }
    }
  }
  // faturar is an action of ordens_servico, so pedidos answers that it is unknown, not that the
  // status forbids it.
  EXPECT_EQ(MENSAGEM_DE(acao("pedidos", 1, "faturar")), "Ação desconhecida: faturar");
  EXPECT_EQ(MENSAGEM_DE(acao("pedidos", 99, "converter")), "Documento não encontrado.");
  // As ações só mudam o status: converter não cria nota nem movimenta estoque.
  EXPECT_EQ(sql("SELECT count(*) FROM movimentacoes_estoque"), "0");
}

// Editing and deleting are locked separately: a Convertido pedido refuses both, a Faturada service
// order refuses only deletion, and cancelled documents refuse only editing.
TEST_F(Fluxo, StatusQueTravamEdicaoEExclusao) {
  struct Caso {
    const char* chave;
    const char* status;
    const char* edicao;   // vazio: editável
    const char* exclusao;  // vazio: excluível
  } casos[] = {
      {"pedidos", "Aberto", "", ""},
      {"pedidos", "Convertido", "Documento convertido não pode ser alterado.",
       "Documento convertido não pode ser excluído — cancele-o."},
      {"pedidos", "Cancelado", "Documento cancelado não pode ser alterado.", ""},
      {"orcamentos", "Aprovado", "", ""},
      {"ordens_servico", "Finalizada", "", ""},
      {"ordens_servico", "Faturada", "", "Documento faturada não pode ser excluído — cancele-o."},
      {"ordens_servico", "Cancelada", "Documento cancelada não pode ser alterado.", ""},
      {"ordens_faturamento", "Emitida", "", ""},
      {"ordens_faturamento", "Cancelada", "Documento cancelada não pode ser alterado.", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.chave) + " " + c.status);
    const ds::Documento& d = ds::obter_documento(c.chave);
    // A new document per case, since the previous one may have been deleted.
    const int64_t id = salvar(c.chave, minimo(c.chave)).cabecalho.id();
    sql("UPDATE " + d.modelo + " SET " + d.campo_status + " = '" + c.status + "' WHERE id = " + std::to_string(id));
    // An empty expected text means the call must go through. The edit sends one item in place of
    // one, so the document has a single item whether or not the edit was accepted.
    EXPECT_EQ(MENSAGEM_DE(salvar(c.chave, Json{{"id", id}, {"itens", {item("Outro", "2", "5")}}})), c.edicao);
    auto s = empresa();
    EXPECT_EQ(MENSAGEM_DE(ds::excluir(s, c.chave, id)), c.exclusao);
    const std::string sobrou = sql("SELECT count(*) FROM " + d.modelo_item + " WHERE " + d.fk_item + " = " + std::to_string(id));
    // A refused deletion must keep that single item; an accepted one must leave none in the item
    // table.
    EXPECT_EQ(sobrou, *c.exclusao ? "1" : "0");
  }
}

TEST_F(Fluxo, OrdemDeFaturamentoEBuscaDaOrdemDeServico) {
  // 2 x 150.00 + 1 x 99.90 gives 399.90, which this type keeps in valor_total.
  auto of = salvar("ordens_faturamento", Json{{"contrato_id", contrato}, {"competencia", "2026-03-01"},
                                             {"itens", {item("Suporte", "2", "150.00"), item("Backup", "1", "99.90")}}});
  EXPECT_EQ(of.cabecalho.decimal("valor_total").texto(), "399.90");
  EXPECT_TRUE(of.cabecalho.nulo("transmitida_em"));

  Json os = minimo("ordens_servico");
  os["cliente_id"] = cliente;
  // The plate exists only inside this JSON text, so finding it in lower case below shows that the
  // search covers campos_extra and ignores case.
  os["campos_extra"] = R"({"placa":"ABC1D23"})";
  salvar("ordens_servico", os);
  salvar("ordens_servico", minimo("ordens_servico"));
  auto s = empresa();
  EXPECT_EQ(ds::listar(s, "ordens_servico", "abc1d23").size(), 1u);
  EXPECT_EQ(ds::listar(s, "ordens_servico", "Boa Vista").size(), 0u);  // cliente não é campo de busca
  EXPECT_EQ(ds::listar(s, "ordens_servico").size(), 2u);
  EXPECT_EQ(MENSAGEM_DE(salvar("ordens_servico", Json{{"itens", {item("A", "1", "1")}}})),
            "O campo Tipo de serviço é obrigatório.");
}

// Uma entrada de teste com os dois efeitos de estoque, sobre as tabelas dos pedidos.
ds::Documento com_estoque() {
  ds::Documento d = ds::obter_documento("pedidos");
  // The singular name goes into the reason of the stock movement, as in "Nota de Teste 1".
  d.singular = "Nota de Teste";
  // entrar requires Aberto, so it cannot run twice in a row; sair names no source status and can
  // repeat.
  d.acoes = {{.chave = "entrar", .rotulo = "Entrar", .status_destino = "Convertido", .de = {"Aberto"},
              .efeito = "estoque_entrada"},
             {.chave = "sair", .rotulo = "Sair", .status_destino = "Cancelado", .efeito = "estoque_saida"}};
  return d;
}

TEST_F(Fluxo, EfeitosDeEstoque) {
  const ds::Documento d = com_estoque();
  const int64_t controla = produto("7891"), livre = produto("7892", false);
  // Only the first item should move stock: the second product is created without stock control,
  // the third item has no product, and the fourth product is deleted after the document is saved
  // but before the actions run.
  Json itens = {item("Controla", "2,5", "1"), item("Não controla", "4", "1"), item("Sem produto", "1", "1"),
                item("Excluído", "1", "1")};
  itens[0]["produto_id"] = controla;
  itens[1]["produto_id"] = livre;
  const int64_t fantasma = produto("7893");
  itens[3]["produto_id"] = fantasma;
  const int64_t id = salvar(d, Json{{"itens", itens}}).cabecalho.id();
  {
    auto s = empresa();
    produto_service::excluir(s, fantasma);
  }
  auto s = empresa();
  ds::executar_acao(s, d, id, "entrar");
  EXPECT_EQ(MENSAGEM_DE(ds::executar_acao(s, d, id, "entrar")),
            "Ação 'Entrar' não é permitida com o status atual (Convertido).");
  ds::executar_acao(s, d, id, "sair");
  ds::executar_acao(s, d, id, "sair");  // sem status de origem: roda de novo, do próprio destino
  // Stock goes from 0 to 2.5 with the entry, to 0 with the first exit and to -2.5 with the second,
  // so a negative balance is accepted. The refused entrar adds no row.
  EXPECT_EQ(sql("SELECT tipo || ' ' || quantidade || ' ' || estoque_apos || ' ' || motivo FROM movimentacoes_estoque ORDER BY id"),
            "Entrada 2.5 2.5 Nota de Teste 1\nSaida 2.5 0 Nota de Teste 1\nSaida 2.5 -2.5 Nota de Teste 1");
  EXPECT_EQ(sql("SELECT estoque FROM produtos WHERE id = " + std::to_string(livre)), "0");
}
