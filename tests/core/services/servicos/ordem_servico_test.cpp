// A ordem de serviço e o que pende dela: o compromisso da agenda (tipos com a etapa "Agendado")
// e o rascunho da NFS-e criado por "faturar".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/comum/texto.hpp"
#include "core/services/fiscal/emissao_fiscal.hpp"
#include "core/services/servicos/nfse_os_service.hpp"
#include "tests/apoio/certificado_a1.hpp"
#include "tests/core/services/servicos/servicos_apoio.hpp"

using namespace quelta;
using servicos_apoio::Servicos;
namespace ds = quelta::documento_service;

namespace {

// Helpers for the tests below: one builds the JSON of an order, the other reads the appointments
// tied to an order as a single comparable text.
class OrdemServico : public Servicos {
 protected:
  // Starts from a minimal order of the given type, with one service of 80, and lets the caller add
  // or replace fields.
  Json ordem(const std::string& chave_tipo, Json extra = Json::object()) {
    Json d{{"tipo_os_id", tipo(chave_tipo)}, {"itens", Json::array({servico("Visita técnica", "1", "80")})}};
    // Extra keys win over the defaults: passing "itens" replaces the service of 80, and passing
    // null sends the field explicitly empty instead of leaving it out.
    for (auto& [k, v] : extra.items()) d[k] = v;
    return d;
  }
  // The due date is cut to its first ten characters, so the time of day does not matter. In SQL a
  // NULL in any of the joined columns makes the whole text NULL, so a match also shows that all
  // six are filled.
  std::string compromissos(int64_t os) {
    return sql("SELECT titulo || '|' || categoria || '|' || substr(data_vencimento, 1, 10) || '|' || ativo || '|' || "
               "concluido || '|' || observacao FROM compromissos WHERE ordem_servico_id = " + std::to_string(os));
  }
};

}  // namespace

// Follows one appointment through the life of its order: created with the forecast date, switched
// off when the date goes, brought back with a new date, completed with the order. A second order
// covers deletion.
TEST_F(OrdemServico, AgendaSegueAOrdemDoEletricista) {
  const int64_t cli = cliente("Divaz Azare");
  auto os = salvar("ordens_servico", ordem("eletricista", {{"cliente_id", cli}, {"data_previsao", "2026-03-10"}}));
  const int64_t id = os.cabecalho.id();
  const std::string n = std::to_string(os.cabecalho.inteiro("numero"));
  EXPECT_EQ(compromissos(id), "OS #" + n + " — Eletricista — Divaz Azare|Serviço|2026-03-10|1|0|"
                              "Gerado automaticamente a partir da Ordem de Serviço.");

  // A ordem manda: a edição à mão do título não fica depois da próxima gravação.
  sql("UPDATE compromissos SET titulo = 'mexido', data_vencimento = '2026-01-01 00:00:00.000000'");
  // Clearing the date does not delete the appointment: one row remains, with ativo 0. The id makes
  // this save an update of the same order.
  Json sem_data = ordem("eletricista", {{"id", id}, {"cliente_id", cli}, {"data_previsao", nullptr}});
  salvar("ordens_servico", sem_data);
  EXPECT_EQ(sql("SELECT count(*) || '|' || ativo FROM compromissos WHERE ordem_servico_id = " + std::to_string(id)), "1|0");

  // With a date again, the appointment is active on the new day and has the title built from the
  // order, so nothing of "mexido" survives.
  salvar("ordens_servico", ordem("eletricista", {{"id", id}, {"cliente_id", cli}, {"data_previsao", "2026-04-02"}}));
  EXPECT_EQ(compromissos(id), "OS #" + n + " — Eletricista — Divaz Azare|Serviço|2026-04-02|1|0|"
                              "Gerado automaticamente a partir da Ordem de Serviço.");

  // Finishing the order also completes its appointment and fills in the completion date.
  acao("ordens_servico", id, "finalizar");
  EXPECT_EQ(sql("SELECT concluido || '|' || (data_conclusao IS NOT NULL) FROM compromissos WHERE ordem_servico_id = " +
                std::to_string(id)),
            "1|1");

  // Sem cliente o título para no tipo; excluir a ordem leva o compromisso junto.
  auto outra = salvar("ordens_servico", ordem("encanador", {{"data_previsao", "2026-05-01"}}));
  EXPECT_EQ(sql("SELECT titulo FROM compromissos WHERE ordem_servico_id = " + std::to_string(outra.cabecalho.id())),
            "OS #" + std::to_string(outra.cabecalho.inteiro("numero")) + " — Encanador");
  {
    // The block closes this session before the count below looks at the database.
    auto s = empresa();
    ds::excluir(s, "ordens_servico", outra.cabecalho.id());
  }
  EXPECT_EQ(sql("SELECT count(*) FROM compromissos WHERE ordem_servico_id = " + std::to_string(outra.cabecalho.id())), "0");
}

// This order type has no scheduling step. An appointment entered by hand, tied to no order, must
// survive both the save and the finishing untouched, even though the order carries a forecast
// date.
TEST_F(OrdemServico, TipoSemAgendaNaoTocaCompromissos) {
  {
    auto s = empresa();
    cadastro::salvar(s, "compromissos", Json{{"titulo", "DAS do mês"}, {"data_vencimento", "2026-03-20"}});
  }
  // The whole table is compared, every column included, so either an extra row or a changed field
  // would show.
  const std::string antes = sql("SELECT * FROM compromissos");
  auto os = salvar("ordens_servico", ordem("borracharia", {{"data_previsao", "2026-03-10"}}));
  acao("ordens_servico", os.cabecalho.id(), "finalizar");
  EXPECT_EQ(sql("SELECT * FROM compromissos"), antes);
}

// The name alone already fills 150 code points, and the prefix with number and type pushes the
// title past the limit.
TEST_F(OrdemServico, TituloLongoCortadoPorPontosDeCodigo) {
  const std::string nome = std::string(130, 'a') + "çççççççççççççççççççç";  // 150 pontos de código, 170 bytes
  auto os = salvar("ordens_servico", ordem("dedetizacao", {{"cliente_id", cliente(nome)}, {"data_previsao", "2026-03-10"}}));
  const std::string titulo = sql("SELECT titulo FROM compromissos WHERE ordem_servico_id = " + std::to_string(os.cabecalho.id()));
  // The count is in code points. A cut at 150 bytes would leave fewer of them, since each dash in
  // the prefix takes three bytes, and could also split a character, which the next check would
  // catch.
  EXPECT_EQ(texto::comprimento(titulo), 150u);
  EXPECT_TRUE(texto::utf8_valido(titulo));
  // The cut is made at the end, so the order number at the start is kept.
  EXPECT_EQ(titulo.rfind("OS #", 0), 0u);
}

// Two services and a part, plus a discount on the order, show which amounts reach the note: 1 ×
// 100 + 2 × 25 = 150, and ISS of 5% gives 7.5. The part of 80 and the discount of 20 change
// nothing.
TEST_F(OrdemServico, FaturarRascunhaUmaNfseSoDosServicos) {
  const int64_t cli = cliente("Oficina Boa Vista Ltda", "11222333000181");
  const int64_t srv = servico_fiscal("5");
  Json d = ordem("celulares_tablets", {{"cliente_id", cli}, {"servico_fiscal_id", srv}, {"desconto", "20"}});
  d["itens"] = Json::array({servico("Troca de tela", "1", "100"), servico("Limpeza", "2", "25"), peca("Tela", "1", "80")});
  auto os = salvar("ordens_servico", d);
  const int64_t id = os.cabecalho.id();
  acao("ordens_servico", id, "finalizar");
  // The action runs in a session of its own that ends with the lambda, so the queries below read
  // the database after it has closed; just the result is carried out.
  ds::ResultadoAcao r = [&] {
    auto s = empresa();
    return ds::executar_acao(s, "ordens_servico", id, "faturar");
  }();
  EXPECT_EQ(r.documento.cabecalho.texto("situacao"), "Faturada");
  const std::string numero = sql("SELECT numero FROM nfse_documentos WHERE ordem_servico_id = " + std::to_string(id));
  // If no detail came back, value_or turns it into an empty text, and the test fails on the
  // comparison instead of reading an empty optional.
  EXPECT_EQ(r.detalhe.value_or(""), "NFS-e nº " + numero + " gerada em rascunho — revise e transmita na tela de NFS-e.");
  // O desconto do documento não sai do valor da nota; as peças ficam de fora.
  EXPECT_EQ(sql("SELECT operacao, padrao, status, tomador_nome, tomador_cpf_cnpj, item_lista_servico, ctiss_codigo, "
                "valor_servicos, aliquota_iss, valor_iss, base_calculo, valor_liquido FROM nfse_documentos"),
            "Prestado|Nacional|Rascunho|Oficina Boa Vista Ltda|11222333000181|14.01|140101|150|5|7.5|150|150");
  // The text has the order number and then one line per service, with the quantity to three
  // decimals and the line total, not the unit price: 2 × 25 is shown as 50.00.
  EXPECT_EQ(sql("SELECT discriminacao FROM nfse_documentos"),
            "OS #" + std::to_string(os.cabecalho.inteiro("numero")) +
                "\nTroca de tela (qtd 1.000) — R$ 100.00\nLimpeza (qtd 2.000) — R$ 50.00");

  // Uma ordem, uma nota: pedir de novo devolve a mesma.
  auto s = empresa();
  // The generator is called directly, because the order is already billed. It must find the note
  // linked to the order and return that one, with the same number.
  auto de_novo = nfse_os_service::gerar_nfse_de_os(s, *s.obter("ordens_servico", id));
  // Stops the test here if nothing was returned, since the next line reads through the result.
  ASSERT_TRUE(de_novo);
  EXPECT_EQ(std::to_string(de_novo->inteiro("numero")), numero);
  s.rollback();
  EXPECT_EQ(sql("SELECT count(*) FROM nfse_documentos"), "1");
}

// Two cases bill without a note because there is nothing to charge for services: parts alone, or a
// service priced at zero. The other two have a service to charge and are refused, one with no
// fiscal service chosen and one whose choice is gone.
TEST_F(OrdemServico, FaturarSemNotaOuRecusado) {
  struct Caso {
    const char* nome;
    Json itens;
    bool com_servico;
    bool servico_apagado;
    const char* erro;  // vazio: fatura sem nota
  } casos[] = {
      {"só peças", Json::array({peca("Bateria", "1", "90")}), false, false, ""},
      {"serviço de graça", Json::array({servico("Garantia", "1", "0")}), false, false, ""},
      {"sem serviço de NFS-e", Json::array({servico("Troca", "1", "10")}), false, false,
       "Selecione o Serviço (NFS-e) na Ordem de Serviço antes de faturar, para calcular o ISS corretamente."},
      {"serviço apagado", Json::array({servico("Troca", "1", "10")}), true, true,
       "O Serviço (NFS-e) selecionado não existe mais."},
  };
  // The cases share one database. The one that empties the services table comes last, so it cannot
  // affect the others, and the count of notes must still be zero after each.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The items of the case replace the default service of 80; left in place, it would give every
    // order something to invoice.
    Json d = ordem("troca_oleo", {{"itens", c.itens}});
    if (c.com_servico) d["servico_fiscal_id"] = servico_fiscal();
    const int64_t id = salvar("ordens_servico", d).cabecalho.id();
    acao("ordens_servico", id, "finalizar");
    // O sqlite3 não liga chaves estrangeiras: o serviço some como sumiria de um banco antigo.
    if (c.servico_apagado) sql("DELETE FROM servicos");
    // An empty message means that the action was accepted, so one comparison covers both outcomes.
    EXPECT_EQ(MENSAGEM_DE(acao("ordens_servico", id, "faturar")), c.erro);
    // A refusal must leave the order as it was: still Finalizada, so it can be corrected and
    // billed later.
    EXPECT_EQ(sql("SELECT situacao FROM ordens_servico WHERE id = " + std::to_string(id)),
              *c.erro ? "Finalizada" : "Faturada");
    EXPECT_EQ(sql("SELECT count(*) FROM nfse_documentos"), "0");
  }
}

// Billing an order without a customer, of a type that does use the agenda, checks three things at
// once: the appointment, the note standard and the empty customer fields.
TEST_F(OrdemServico, FaturarAgendadaConcluiOCompromissoEUsaOPadraoDaEmpresa) {
  // O banco padrão dos testes não tem a linha da empresa: sem ela o padrão é "Nacional" (visto
  // acima); com ela, vale o que a empresa escolheu.
  sql("INSERT INTO empresas (uuid, criado_em, alterado_em, razao_social, nfse_padrao) "
      "VALUES ('e1', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 'Loja', 'Municipal')");
  Json d = ordem("jardinagem_paisagismo", {{"data_previsao", "2026-03-10"}, {"servico_fiscal_id", servico_fiscal()}});
  const int64_t id = salvar("ordens_servico", d).cabecalho.id();
  acao("ordens_servico", id, "finalizar");
  // Finishing has already completed the appointment, so it is reopened by hand; otherwise the 1
  // checked below would prove nothing about billing.
  sql("UPDATE compromissos SET concluido = 0");
  acao("ordens_servico", id, "faturar");
  EXPECT_EQ(sql("SELECT concluido FROM compromissos WHERE ordem_servico_id = " + std::to_string(id)), "1");
  // With no customer on the order, the draft keeps both the customer's name and the link to the
  // customer as NULL.
  EXPECT_EQ(sql("SELECT padrao || '|' || (tomador_nome IS NULL) || '|' || (cliente_id IS NULL) FROM nfse_documentos"),
            "Municipal|1|1");
}

// Da ordem à prefeitura: o rascunho que "faturar" cria é transmitido como está pela biblioteca
// fiscal (a simulada) e volta autorizado, com o RPS, o número e o valor dos serviços da ordem.
TEST_F(OrdemServico, NfseDaOrdemFaturadaTransmitidaEAutorizada) {
  namespace fs = std::filesystem;
  // The library goes into a folder under the test's own root. copy_file throws if the source is
  // missing or the target already exists, so the folder must start without it.
  const fs::path dlls = raiz / "acbr";
  fs::create_directories(dlls);
  fs::copy_file(fs::path(QUELTA_BUILD) / "lib" / "acbr" / "ACBrNFSe64.dll", dlls / "ACBrNFSe64.dll");
  // The variable belongs to the whole process, not to this test, so it is removed right after the
  // transmission; left set, it would point later tests at this folder.
  setenv("QUELTA_ACBR_DIR", dlls.c_str(), 1);
  const fs::path a1 = raiz / "a1.pfx";
  // The certificate is generated with the same CNPJ and password that the company record below is
  // given; the two have to be changed together.
  apoio::gerar_certificado_a1(a1, "Oficina#2026", "ELETRICA ZIVOZO LTDA:11222333000181", 200);
  {
    auto s = empresa();
    database::Registro e = s.novo("empresas");
    for (auto [k, v] : {std::pair{"razao_social", "Elétrica Zivozo Ltda"}, {"cnpj", "11222333000181"}, {"uf", "SP"},
                        {"codigo_ibge_municipio", "3550308"}, {"inscricao_municipal", "998877"},
                        {"senha_certificado", "Oficina#2026"}})
      e.definir(k, v);
    e.definir("caminho_certificado", a1.string());
    e.definir("nfse_ativa", Valor(true));
    // Starting at 40 rather than 1 shows that the RPS number comes from the company's counter.
    e.definir("proximo_numero_rps", Valor(int64_t{40}));
    s.commit();
  }
  const int64_t cli = cliente("Marta Quevedo", "52998224725");
  // The order has a service of 180 and a part of 35. The note must carry 180, and at 5% the ISS is
  // 9.
  Json d = ordem("eletricista", {{"cliente_id", cli}, {"servico_fiscal_id", servico_fiscal("5")}, {"data_previsao", "2026-12-23"}});
  d["itens"] = Json::array({servico("Troca de disjuntor", "1", "180"), peca("Disjuntor 20A", "1", "35")});
  const int64_t id = salvar("ordens_servico", d).cabecalho.id();
  acao("ordens_servico", id, "finalizar");
  acao("ordens_servico", id, "faturar");
  const int64_t nfse = std::stoll(sql("SELECT id FROM nfse_documentos WHERE ordem_servico_id = " + std::to_string(id)));

  // This session is opened after the order has been saved, finished and billed, and it transmits
  // the draft by the id read from the table.
  auto s = empresa();
  const Json r = fiscal::transmitir_nfse(s, nfse);
  unsetenv("QUELTA_ACBR_DIR");
  // On failure the whole reply is printed, which shows what the library answered.
  EXPECT_EQ(r["situacao"], "Autorizada") << r.dump();
  // The draft took RPS 40, and the authorised note came back with number 40 as well. It is still
  // the same row, linked to the order.
  EXPECT_EQ(sql("SELECT status, rps_numero, numero, valor_servicos, valor_iss, tomador_nome, ordem_servico_id FROM nfse_documentos"),
            "Autorizada|40|40|180|9|Marta Quevedo|" + std::to_string(id));
  // The counter moves on by exactly one, so the next note would take 41.
  EXPECT_EQ(sql("SELECT proximo_numero_rps FROM empresas"), "41");
  EXPECT_EQ(sql("SELECT situacao FROM ordens_servico WHERE id = " + std::to_string(id)), "Faturada");
}
