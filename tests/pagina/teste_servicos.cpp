// Ordens de serviço por tipo na janela de verdade: o tipo ligado na Central de Módulos, a ordem
// desse tipo com os campos próprios (obrigatório cobrado na gravação) levada pelas etapas e
// faturada com o rascunho da NFS-e; a agenda com o compromisso de uma ordem de eletricista; a
// central de fidelidade com o ranking e o zerar dos pontos.
#include <gtest/gtest.h>

#include "core/comum/data_hora.hpp"
#include "core/database/database.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

// Looks the id up by exact name in the reply of listar_tipos_os, so the tests do not fix an id by
// hand. When no name matches it records a failure with the whole reply and returns 0; the test is
// not stopped here, so the caller goes on with 0.
int64_t id_do_tipo(VevazoApi& api, const std::string& nome) {
  const json r = api.chamar("listar_tipos_os", json::object());
  for (const json& t : r["tipos"])
    if (t["nome"] == nome) return t["id"].get<int64_t>();
  ADD_FAILURE() << nome << ": " << r.dump();
  return 0;
}

// Escolhe no select do formulário (pelo valor) e avisa a página da mudança.
void escolher(Janela& j, const std::string& seletor, const std::string& v) {
  // Setting a select's value from script fires no change event, so one is dispatched by hand,
  // bubbling so that listeners on an ancestor hear it too. A value that no option has leaves the
  // select blank, which is why callers wait for the options to load first.
  js(j, "(function(){var s=document.querySelector(" + q(seletor) + ");s.value=" + q(v) +
            ";s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
}

// One order goes through the whole flow, and each step needs the one before it. The expected
// numbers (0 types on, order 1, NFS-e 1) hold only in a database where nothing else has turned on
// a type or created an order or an NFS-e.
TEST(Servicos, OrdemDeTipoDoCatalogoPelasEtapasAteAFaturaComNfse) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json srv = api.chamar("salvar_registro", json::array({"servicos", {{"codigo", "1401"}, {"descricao", "Conserto de celular"},
                                                                             {"item_lista_servico", "14.01"}, {"aliquota_iss", "2"}}}));
    ASSERT_EQ(srv["ok"], true) << srv.dump();
    const std::string servico_id = std::to_string(srv["registro"]["id"].get<int64_t>());

    // Central de Módulos: liga o tipo e mostra etapas e campos de outro.
    abrir_tela(j, "central_modulos", "Central de Módulos");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#modulos-lista tr[data-tipo]').length === 50"));
    EXPECT_EQ(texto(j, "#modulos-contagem"), "0 de 50 tipos ligados");
    clicar(j, "tr[data-tipo='Celulares e tablets'] input[type=checkbox]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modulos-contagem').textContent === '1 de 50 tipos ligados'"));
    // This only opens the details of a type that stays off. The order form below must still not
    // offer it.
    clicar(j, "tr[data-tipo='Funilaria e pintura'] .acao-ver");
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('.os-tipo-detalhe [data-campo=seguradora_acionada]')"));
    EXPECT_EQ(texto(j, ".os-tipo-detalhe [data-campo=seguradora_acionada]"), "Seguradora acionada (quando tipo_dano = Colisão)SeleçãoSim, Não");
    capturar("servicos_central_modulos.png");

    // A ordem nova oferece só o tipo ligado; os campos dele aparecem ao escolhê-lo.
    abrir_tela(j, "documento:ordens_servico", "Ordens de Serviço");
    clicar(j, "#doc-novo");
    const std::string tipo_id = std::to_string(id_do_tipo(api, "Celulares e tablets"));
    // With one type on, the select has two options; a type offered while off would make it three.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-form select[name=tipo_os_id] option').length === 2"));
    escolher(j, "#doc-form select[name=tipo_os_id]", tipo_id);
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#os-campos-tipo [data-campo-extra]').length === 7"));
    // js gives the result back as JSON text, so the list is compared as a raw string. The empty
    // first value is the state with nothing chosen.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#os-extra-estado_tela option')).map(function(o){return o.value;})"),
              R"(["","Perfeita","Trincada","Quebrada"])");
    EXPECT_EQ(valor(j, "#os-etapa"), "Recebido");
    // Defeito relatado is left blank on purpose, so that the first save is refused.
    digitar(j, "#os-extra-aparelho", "Smartphone");
    escolher(j, "#os-extra-estado_tela", "Trincada");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-form select[name=servico_fiscal_id] option').length === 2"));
    escolher(j, "#doc-form select[name=servico_fiscal_id]", servico_id);
    clicar(j, "#doc-item-novo");
    // Fills the first item row straight in the page, with an input event for each field so that
    // the form notices the value. No quantity is typed; the note's 150.0 further down shows that
    // the row counts as one unit.
    js(j, "(function(){var l=document.querySelectorAll('#doc-itens tr.grade-linha')[0];"
          "[['descricao','Troca de tela'],['preco_unitario','150']].forEach(function(p){"
          "var e=l.querySelector('[data-campo='+p[0]+'] input');e.value=p[1];e.dispatchEvent(new Event('input',{bubbles:true}));});})();true");
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#doc-erro').hidden"));
    EXPECT_EQ(texto(j, "#doc-erro"), "O campo Defeito relatado é obrigatório.");
    // The refused save keeps what was typed, so filling in the missing field is enough for the
    // second try.
    digitar(j, "#os-extra-defeito_relatado", "Tela quebrada após queda");
    clicar(j, "#doc-salvar");
    // While the title is not on the page, the empty object makes the comparison false instead of
    // raising an error, and the wait goes on.
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'Ordem de Serviço 1'"))
        << texto(j, "#doc-erro");
    json os = api.chamar("obter_documento", json::array({"ordens_servico", 1}))["registro"];
    // campos_extra is stored as JSON text and parsed here, so key order does not matter. Just the
    // three filled fields of the seven are expected: a blank one must not be saved. The extra
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(json::parse(os["campos_extra"].get<std::string>()),
              (json{{"aparelho", "Smartphone"}, {"defeito_relatado", "Tela quebrada após queda"}, {"estado_tela", "Trincada"}}));
    EXPECT_EQ(os["etapa_atual"], "Recebido");

    // Pelas etapas do tipo, uma gravação por etapa; a reabertura mostra a etapa gravada.
    int feitas = 0;
    // The order starts in Recebido, so these are the four moves that follow. The options are
    // awaited on every turn because each save reopens the form.
    for (const char* etapa : {"Diagnóstico", "Aguardando aprovação", "Em execução", "Pronto para retirada"}) {
      ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#os-etapa option').length === 6")) << etapa;
      escolher(j, "#os-etapa", etapa);
      // O formulário de antes fica marcado: a espera é pelo que reabre com a etapa gravada.
      js(j, "document.querySelector('#doc-form').dataset.antigo='1';true");
      clicar(j, "#doc-salvar");
      ++feitas;
      // Three things must hold together: the form is a new one, the trail marks the chosen stage
      // as current, and the stages behind it count as done. After Diagnóstico one is done
      // (Recebido); after Pronto para retirada, four are.
      ASSERT_TRUE(esperar_js(j, "(function(){var f=document.querySelector('#doc-form');return !!f && !f.dataset.antigo && "
                                "(f.querySelector('#os-trilha li.atual')||{}).textContent === " + q(etapa) +
                                " && f.querySelectorAll('#os-trilha li.feita').length === " + std::to_string(feitas) + ";})()"))
          << etapa;
      EXPECT_EQ(api.chamar("obter_documento", json::array({"ordens_servico", 1}))["registro"]["etapa_atual"], etapa);
    }
    EXPECT_EQ(valor(j, "#os-extra-aparelho"), "Smartphone");
    js(j, "document.querySelector('#os-etapa-campo').scrollIntoView({block:'start'});true");
    capturar("servicos_ordem_etapas.png");

    // The order is finalized before it is invoiced. Waiting for the new situation between the
    // clicks keeps the second one from landing on the form as it was before.
    clicar(j, "#doc-acoes [data-acao=finalizar]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-form select[name=situacao]')||{}).value === 'Finalizada'"));
    clicar(j, "#doc-acoes [data-acao=faturar]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-form select[name=situacao]')||{}).value === 'Faturada'"));
    EXPECT_EQ(texto(j, "#aviso"), "NFS-e nº 1 gerada em rascunho — revise e transmita na tela de NFS-e.");
    const json notas = api.chamar("listar_documentos", json::array({"nfse"}))["registros"];
    ASSERT_EQ(notas.size(), 1u) << notas.dump();
    EXPECT_EQ(notas[0]["status"], "Rascunho");
    EXPECT_EQ(notas[0]["valor_servicos"], 150.0);
    // The service's 2% rate over the item's 150.00 gives 3.00 of ISS.
    EXPECT_EQ(notas[0]["valor_iss"], 3.0);
    capturar("servicos_ordem_faturada.png");
    // Os testes da janela dividem o banco: o rascunho sai para a numeração da NFS-e dos outros
    // começar do 1.
    const json excluida = api.chamar("excluir_documento", json::array({"nfse", notas[0]["id"]}));
    EXPECT_EQ(excluida["ok"], true) << excluida.dump();
  });
}

// Setup goes through the API, since the screens for types and orders are exercised in the test
// above. The single order due today serves the agenda, and the same customer then serves the
// loyalty ranking.
TEST(Servicos, AgendaDaSemanaEFidelidade) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const int64_t eletricista = id_do_tipo(api, "Eletricista");
    ASSERT_EQ(api.chamar("alternar_tipo_os", json::array({eletricista, true}))["ok"], true);
    const json cli = api.chamar("salvar_pessoa", json::array({{{"nome_razao_social", "Divaz Azare"}, {"e_cliente", true}}}));
    ASSERT_EQ(cli["ok"], true) << cli.dump();
    const int64_t cliente = cli["pessoa"]["id"].get<int64_t>();
    const std::string hoje = quelta::Data::hoje_utc().iso();
    // data_previsao is what places the order on a day of the agenda; the same ISO text finds that
    // day's column below.
    const json os = api.chamar("salvar_documento", json::array({"ordens_servico", {{"tipo_os_id", eletricista}, {"cliente_id", cliente},
                                                                                   {"data_previsao", hoje}}}));
    ASSERT_EQ(os["ok"], true) << os.dump();

    abrir_tela(j, "agenda", "Agenda");
    // This is a piece of JavaScript, not a result: each use searches the page again, so it still
    // works after the agenda is redrawn.
    const std::string dia = "document.querySelector('.agenda-dia[data-dia=\"" + hoje + "\"]')";
    ASSERT_TRUE(esperar_js(j, "!!" + dia + " && !!" + dia + ".querySelector('.agenda-item')"));
    // The number comes from the save reply because the earlier test may already have used number
    // 1.
    EXPECT_EQ(json::parse(js(j, dia + ".querySelector('.agenda-item strong').textContent")).get<std::string>(),
              "OS #" + std::to_string(os["registro"]["numero"].get<int64_t>()) + " — Eletricista — Divaz Azare");
    EXPECT_EQ(js(j, "document.querySelectorAll('.agenda-dia').length"), "7");
    escolher(j, "#agenda-modo", "dia");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.agenda-dia').length === 1"));
    clicar(j, "#agenda-proximo");
    // The only appointment is today's, so the next day must be empty, and going back to today must
    // bring it back.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.agenda-item').length === 0"));
    clicar(j, "#agenda-hoje");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.agenda-item').length === 1"));
    capturar("servicos_agenda.png");

    // The wide date range keeps the promotion in force whatever day the test runs, as the Vigente
    // label checked below requires.
    ASSERT_EQ(api.chamar("salvar_registro", json::array({"promocoes", {{"nome", "Clube de pontos"}, {"tipo", "Fidelidade"},
                                                                     {"valor_por_ponto", "10"}, {"inicio_em", "2025-03-01"},
                                                                     {"fim_em", "2099-03-31"}}}))["ok"], true);
    // Os pontos nascem no PDV: aqui entram direto no banco, como o PDV os grava.
    {
      quelta::database::Sessao s = quelta::database::nova_sessao();
      s.executar("UPDATE pessoas SET pontos = 40 WHERE id = ?", {quelta::Valor(cliente)});
      // The commit has to come before the screen opens, since the ranking is read from the
      // database.
      s.commit();
    }
    abrir_tela(j, "afiliados", "Fidelidade");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#fidelidade-ranking tbody tr[data-id]').length === 1"));
    EXPECT_EQ(texto(j, "#fidelidade-promocoes tbody tr"), "Clube de pontos01/03/2025 a 31/03/2099R$ 10,00—TodosVigente");
    // The cells' texts run together: position 1, the name, 40 points and the button's label.
    EXPECT_EQ(texto(j, "#fidelidade-ranking tbody tr"), "1Divaz Azare40Zerar");
    capturar("servicos_fidelidade.png");
    clicar(j, "#fidelidade-ranking .acao-zerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    // A customer with zero points leaves the ranking instead of staying there with 0; the API
    // reply below must agree with the screen.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#fidelidade-ranking tbody tr[data-id]').length === 0"));
    EXPECT_EQ(texto(j, "#aviso"), "Pontos de 1 cliente zerados.");
    EXPECT_EQ(api.chamar("resumo_fidelidade", json::object())["clientes"].size(), 0u);
  });
}

}  // namespace
}  // namespace teste_janela
