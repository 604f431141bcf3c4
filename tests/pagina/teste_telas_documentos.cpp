// Documentos na janela de verdade com a ponte de verdade: orçamento e pedido montados na grade,
// contas a receber com parcelas, baixas e saldos, e a nota de entrada que move o estoque.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tela de documentos: um orçamento de três itens montado na grade (produto achado pelo código e
// pelo nome), com os totais do sistema aparecendo enquanto se digita, gravado, enviado, aprovado
// e convertido (só o status muda, e ele fica só para leitura); um pedido convertido reaberto e
// editado; o filtro de status da lista e a lista das vendas do PDV.
std::string linha_item(int k) {
  // Builds a JavaScript expression, not a value: callers append to it and run it through js or
  // esperar_js. The row is looked up again on every evaluation, so the text stays usable after the
  // grid is redrawn. k counts from 0, so linha_item(1) is the second item; an index past the last
  // row yields undefined, and any property read on it throws in the page.
  return "document.querySelectorAll('#doc-itens tr.grade-linha')[" + std::to_string(k) + "]";
}
// Writes one cell of item row k. Assigning value from script fires no event in a browser, so the
// input event is sent by hand for the page to notice the new text, and it bubbles so that a
// listener on an ancestor of the cell sees it too. The selector matches only cells that hold an
// input; the status cell of the installments is a select and is read differently further down.
void item_campo(Janela& j, int k, const std::string& campo, const std::string& v) {
  js(j, "(function(){var e=" + linha_item(k) + ".querySelector('[data-campo=" + campo + "] input');e.value=" + q(v) +
            ";e.dispatchEvent(new Event('input',{bubbles:true}));})();true");
}
// Puts the term in the product box of row k and sends Enter, which starts the lookup. It returns
// without waiting for the answer, so each caller must wait, either for the description to be
// filled in or for suggestion buttons to appear, before touching the row again.
void buscar_produto(Janela& j, int k, const std::string& termo) {
  js(j, "(function(){var e=" + linha_item(k) + ".querySelector('.doc-produto');e.value=" + q(termo) +
            ";e.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));})();true");
}
// Reads the current value of a select in the document form. The fallback to an empty object and
// then to an empty string means a form that is not on screen gives "" instead of a script error.
// The js helper hands back JSON text, hence the parse before the string is compared.
std::string status_do_form(Janela& j, const std::string& campo) {
  return json::parse(js(j, "(document.querySelector('#doc-form select[name=" + campo + "]')||{}).value||''")).get<std::string>();
}

// The API object prepares data and checks what was stored, while the steps under test go through
// the page. The order matters: the orçamento must be converted before the list filter is tried,
// because the filter expects exactly one Convertido among two records.
TEST(Telas, OrcamentoDeTresItensEnviadoAprovadoConvertidoEPedidoReabertoEEditado) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // The two products whose names start with Biscoito are what make the later search by name
    // ambiguous, while "polvilho" matches just one of them. The prices feed the totals checked
    // below.
    for (auto [gtin, desc, preco] : {std::tuple{"2000000000015", "Refrigerante lata 350ml", "4,50"},
                                     std::tuple{"2000000000022", "Biscoito recheado", "3,33"},
                                     std::tuple{"2000000000039", "Biscoito de polvilho", "6,00"}})
      ASSERT_EQ(api.chamar("salvar_produto", json::array({{{"codigo_barras", gtin}, {"descricao", desc}, {"preco", preco}}}))["erro"], nullptr);

    abrir_tela(j, "documento:orcamentos", "Orçamentos");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=cliente_nome]')"));
    digitar(j, "#doc-form input[name=cliente_nome]", "Mercearia Sol Nascente");
    // Item 1 pelo código de barras; item 2 pelo nome, escolhido entre as duas sugestões; item 3
    // também pelo nome, único.
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 0, "2000000000015");
    ASSERT_TRUE(esperar_js(j, linha_item(0) + ".querySelector('[data-campo=descricao] input').value === 'Refrigerante lata 350ml'"));
    item_campo(j, 0, "quantidade", "2");
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 1, "biscoito");
    // Two matches leave the row unfilled and offer buttons instead, so the choice has to be made
    // with a click. The wait is needed because the buttons come only after the lookup has
    // answered.
    ASSERT_TRUE(esperar_js(j, linha_item(1) + ".querySelectorAll('.doc-sugestoes button').length === 2"));
    js(j, "Array.from(" + linha_item(1) + ".querySelectorAll('.doc-sugestoes button')).find(function(b){"
          "return b.textContent.includes('recheado');}).click();true");
    ASSERT_TRUE(esperar_js(j, linha_item(1) + ".querySelector('[data-campo=descricao] input').value === 'Biscoito recheado'"));
    item_campo(j, 1, "quantidade", "1,5");  // 1,5 x 3,33 = 4,995 -> 5,00 pelo sistema
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 2, "polvilho");
    ASSERT_TRUE(esperar_js(j, linha_item(2) + ".querySelector('[data-campo=descricao] input').value === 'Biscoito de polvilho'"));
    // The quantity of this row is never typed, and the expected total shows it counts as 1: 6,00
    // less the discount of 1,00 gives 5,00.
    item_campo(j, 2, "desconto", "1");
    digitar(j, "#doc-form input[name=desconto]", "0,50");
    EXPECT_TRUE(esperar_js(j, linha_item(1) + ".querySelector('.doc-item-total').textContent === 'R$ 5,00'"))
        << js(j, linha_item(1) + ".querySelector('.doc-item-total').textContent");
    // 2 x 4,50 = 9,00, plus 5,00 for the second item and 5,00 for the third, makes 19,00; the
    // document discount of 0,50 brings it to 18,50. The document has not been saved yet, so this
    // checks the totals shown while typing.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=total]').value === '18,50'"))
        << valor(j, "#doc-form input[name=total]");
    capturar("documento_orcamento.png");

    clicar(j, "#doc-salvar");
    // The title changing to the numbered form is the sign that the save finished. Reading the
    // status before that could still see the unsaved form.
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'Orçamento 1'"));
    EXPECT_EQ(status_do_form(j, "status"), "Rascunho");
    // Each action depends on the status left by the one before, so the loop waits for the button
    // to appear before clicking and for the new status before moving on.
    for (auto [acao, status] : {std::pair{"enviar", "Enviado"}, std::pair{"aprovar", "Aprovado"}, std::pair{"converter", "Convertido"}}) {
      ASSERT_TRUE(esperar_js(j, std::string("document.querySelector('#doc-acoes [data-acao=") + acao + "]')")) << acao;
      clicar(j, std::string("#doc-acoes [data-acao=") + acao + "]");
      // Of these three actions only converter opens the confirmation dialog; waiting for it on the
      // other two would time out.
      if (std::string(acao) == "converter") {
        ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
        EXPECT_EQ(texto(j, "#modal-mensagem"), "Marcar este orçamento como convertido em nota?");
        clicar(j, "#modal-confirmar");
      }
      // The select is tested for existence before its value is read, so a moment in which the form
      // is being redrawn counts as "not yet" instead of a script error.
      ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=status]') && "
                                "document.querySelector('#doc-form select[name=status]').value === " + q(status))) << acao;
    }
    // Convertido: só leitura, sem gravar, e só a ação que o status permite (cancelar).
    EXPECT_TRUE(existe(j, "#doc-travado"));
    EXPECT_FALSE(existe(j, "#doc-salvar"));
    // js returns the array as JSON text, so it is compared as raw text, order included: exactly
    // one button, cancelar.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#doc-acoes [data-acao]')).map(function(b){return b.dataset.acao;})"),
              R"(["cancelar"])");
    // Reads the stored record back through the API, so the checks cover what was saved and not
    // just what the form shows. The id 1 relies on this being the first orçamento in the database.
    const json orc = api.chamar("obter_documento", json::array({"orcamentos", 1}))["registro"];
    EXPECT_EQ(orc["status"], "Convertido");
    EXPECT_EQ(orc["total"], 18.5);
    EXPECT_EQ(orc["itens"].size(), 3u);
    EXPECT_EQ(orc["itens"][1]["total"], 5.0);
    EXPECT_EQ(api.chamar("listar_documentos", json::array({"pedidos"}))["registros"].size(), 0u);  // converter não cria nada
    capturar("documento_convertido.png");
    clicar(j, "#doc-cancelar");

    // O filtro de status da lista.
    ASSERT_EQ(api.chamar("salvar_documento", json::array({"orcamentos", {{"cliente_nome", "Outro"}}}))["ok"], true);
    // The second orçamento was saved through the API, behind the back of the open list. An input
    // event on the search box, with its text unchanged, makes the list load again.
    js(j, "(function(){var s=document.querySelector('#doc-busca');s.dispatchEvent(new Event('input',{bubbles:true}));})();true");
    // Both rows must be seen before the filter is applied; otherwise the single row expected
    // afterwards could just be the old list.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 2"));
    js(j, "(function(){var s=document.querySelector('#doc-status');s.value='Convertido';s.dispatchEvent(new Event('change'));})();true");
    EXPECT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));

    // Pedido convertido por fora, reaberto e editado na tela.
    json p = api.chamar("salvar_documento", json::array({"pedidos", {{"cliente_nome", "Bar do Zé"},
        {"itens", json::array({{{"descricao", "Gelo 5kg"}, {"quantidade", "2"}, {"preco_unitario", "12"}}})}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();
    // The conversion is made through the API before the screen is opened, so the list loads the
    // pedido already converted and the form opens locked.
    ASSERT_EQ(api.chamar("executar_acao_documento", json::array({"pedidos", p["registro"]["id"], "converter"}))["ok"], true);
    abrir_tela(j, "documento:pedidos", "Pedidos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-tabela tbody tr[data-id]')"));
    // A double click on the row opens the document. The event is built by hand and bubbles, so it
    // works whether the listener sits on the row or on the table.
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-travado')"));
    clicar(j, "#doc-acoes [data-acao=reabrir]");
    // Reopening gives back both the save button and the Aberto status. Waiting for the two
    // together ensures that the edits below are made on an editable form.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-salvar') && document.querySelector('#doc-form select[name=status]').value === 'Aberto'"));
    item_campo(j, 0, "quantidade", "3");
    digitar(j, "#doc-form textarea[name=observacao]", "Entregar gelado");
    // 3 x 12,00 = 36,00, where the pedido was first saved with 2 x 12,00 = 24,00, so the old total
    // cannot satisfy this check.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=total]').value === '36,00'"));
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === 'Documento salvo.'"));
    const json ped = api.chamar("obter_documento", json::array({"pedidos", p["registro"]["id"]}))["registro"];
    EXPECT_EQ(ped["status"], "Aberto");
    EXPECT_EQ(ped["observacao"], "Entregar gelado");
    EXPECT_EQ(ped["total"], 36.0);
    EXPECT_EQ(ped["itens"][0]["id"], p["registro"]["itens"][0]["id"]);  // a linha do item é a mesma
    capturar("documento_pedido_reaberto.png");
    clicar(j, "#doc-cancelar");

    // As vendas que o PDV gravou no mesmo arquivo.
    const std::string banco = std::string(getenv("LOCALAPPDATA")) + "/QueltaPDV/quelta_pdv.db";
    // The sale is inserted with the sqlite3 command line tool, which must be installed, because it
    // stands for a row written by another program and not through this API. The vendas table must
    // already exist. Any exit code other than 0 stops the scenario here.
    ASSERT_EQ(std::system(("sqlite3 '" + banco + "' \"INSERT INTO vendas (uuid, criado_em, alterado_em, numero, data, total, "
                           "forma_pagamento) VALUES ('v1', '2026-03-01 13:00:00.000000', '2026-03-01 13:00:00.000000', 41, "
                           "'2026-03-01 13:00:00.000000', 12.5, 'Pix')\"").c_str()), 0);
    abrir_tela(j, "vendas", "Vendas do PDV");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#vendas-tabela tbody tr[data-id]').length === 1"));
    EXPECT_NE(texto(j, "#vendas-tabela tbody tr[data-id]").find("R$ 12,50"), std::string::npos);
  });
}

// Contas a receber pela tela: um título de 300,00 dividido em três (prévia do sistema), a primeira
// parcela baixada em parte e depois no restante com juros numa conta de caixa, e os saldos e o
// fluxo de caixa depois disso.
std::string linha_parcela(int k) {
  // Same idea as linha_item, for the installments list: an expression evaluated afresh each time.
  // Position k is relative to the rows currently shown, so row 0 can be a different installment
  // after a payment or a change of filter.
  return "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]')[" + std::to_string(k) + "]";
}
// Columns count from 0 in the order of the row's cells. The checks below use 7 for the open
// balance and 8 for the situation. The result is again a piece of script, so it can be joined into
// a wait condition or passed to js.
std::string celula_parcela(int k, int coluna) {
  return linha_parcela(k) + ".children[" + std::to_string(coluna) + "].textContent";
}

// The amounts form a chain: 300,00 in three parts, then 40,00 and 60,00 plus 2,00 of interest paid
// on the first part. Changing any of them also changes the list totals, the account balance and
// the cash flow expected at the end.
TEST(Telas, TituloEmTresParcelasBaixadoEmParteEDepoisNoRestoEOsSaldos) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json conta = api.chamar("salvar_registro", json::array({"contas_caixa", {{"nome", "Caixa da loja"}, {"saldo_inicial", "50,00"}}}));
    ASSERT_EQ(conta["ok"], true) << conta.dump();
    // The id is kept because the account is picked by option value in the payment panel, both
    // times.
    const int64_t conta_id = conta["registro"]["id"];

    abrir_tela(j, "parcelas:receber", "Contas a receber");
    clicar(j, "#parcelas-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-titulo input[name=valor_total]')"));
    digitar(j, "#painel-titulo input[name=descricao]", "Venda a prazo 88");
    digitar(j, "#painel-titulo input[name=valor_total]", "300,00");
    digitar(j, "#painel-titulo input[name=quantidade_parcelas]", "3");
    digitar(j, "#painel-titulo input[name=primeiro_vencimento]", "10/01/2025");
    clicar(j, "#titulo-previa");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#titulo-parcelas tbody tr').length === 3"));
    // The due dates are 30 days apart and not on the same day of each month: 10/01 plus 30 days is
    // 09/02, and 30 more, with February having 28 days in 2025, is 11/03.
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelectorAll('#titulo-parcelas tbody tr')).map(function(tr){"
                                "return tr.children[1].textContent + ' ' + tr.children[2].textContent;})")),
              json({"10/01/2025 R$ 100,00", "09/02/2025 R$ 100,00", "11/03/2025 R$ 100,00"}));
    capturar("financeiro_titulo_parcelado.png");
    clicar(j, "#titulo-criar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-titulo') && "
                              "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 3"));
    EXPECT_NE(texto(j, "#parcelas-totais").find("Saldo R$ 300,00"), std::string::npos) << texto(j, "#parcelas-totais");

    // Baixa parcial de 40,00 na conta de caixa.
    js(j, linha_parcela(0) + ".querySelector('[data-baixar]').click();true");
    // The accounts may reach the select after the panel is drawn, so the wait includes the option
    // itself. Setting a select to a value it has no option for leaves it with nothing selected.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-baixa input[name=valor_principal]') && "
                              "document.querySelector('#painel-baixa select[name=conta_caixa_id] option[value=\"" +
                              std::to_string(conta_id) + "\"]')"));
    EXPECT_EQ(valor(j, "#painel-baixa input[name=valor_principal]"), "100,00");  // o saldo como sugestão
    digitar(j, "#painel-baixa input[name=valor_principal]", "40,00");
    js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id]').value='" + std::to_string(conta_id) + "';true");
    clicar(j, "#baixa-confirmar");
    // The panel closing and the balance of 100,00 - 40,00 = 60,00 are awaited together, so the
    // next step works on the refreshed row.
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-baixa') && " + celula_parcela(0, 7) + " === 'R$ 60,00'"));
    // rfind with position 0 returning 0 means "starts with", so the cell may carry more text after
    // Parcial.
    EXPECT_EQ(json::parse(js(j, celula_parcela(0, 8))).get<std::string>().rfind("Parcial", 0), 0u);
    capturar("financeiro_baixa_parcial.png");

    // O restante, com 2,00 de juros: a parcela sai das em aberto.
    js(j, linha_parcela(0) + ".querySelector('[data-baixar]').click();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id] option[value=\"" +
                              std::to_string(conta_id) + "\"]')"));
    // The suggestion follows the remaining balance, 60,00, and not the original 100,00. It is left
    // as it is, so this payment settles the principal.
    EXPECT_EQ(valor(j, "#painel-baixa input[name=valor_principal]"), "60,00");
    digitar(j, "#painel-baixa input[name=juros]", "2,00");
    js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id]').value='" + std::to_string(conta_id) + "';true");
    clicar(j, "#baixa-confirmar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-baixa') && "
                              "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 2"));
    // Only principal reduces the balance: 300,00 - 40,00 - 60,00 = 200,00. The 2,00 of interest
    // does not enter this total.
    EXPECT_NE(texto(j, "#parcelas-totais").find("Saldo R$ 200,00"), std::string::npos) << texto(j, "#parcelas-totais");
    // The settled installment left the list shown by default, so the situation filter is switched
    // to find it. The change event is sent by hand, as setting the value alone does not fire it.
    js(j, "var s=document.querySelector('#parcelas-situacao');s.value='liquidadas';s.dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 1 && " +
                              celula_parcela(0, 8) + " === 'Paga'"));

    // O título na tela genérica de documentos: a grade mostra as três parcelas com a situação
    // que as baixas deram.
    abrir_tela(j, "documento:titulos", "Contas a Pagar / Receber");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-itens tbody tr.grade-linha').length === 3"));
    // Here the status cell holds a select, so its value is read instead of the cell text, which
    // would contain the text of every option.
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelectorAll('#doc-itens tbody tr.grade-linha')).map(function(tr){"
                                "return tr.querySelector('[data-campo=status] select').value;})")),
              json({"Paga", "Aberta", "Aberta"}));
    // One installment paid out of three puts the title itself at PagoParcial, although none of the
    // payments was made on this screen.
    EXPECT_EQ(status_do_form(j, "status"), "PagoParcial");
    capturar("financeiro_titulo_documento.png");
    clicar(j, "#doc-cancelar");

    abrir_tela(j, "saldos_contas", "Saldos das contas");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#saldos-tabela tbody tr[data-id]').length === 1"));
    // The 102,00 received is 40,00 + 60,00 + 2,00, so interest does count as money in the account.
    // With the opening 50,00 and nothing paid out, the balance is 50,00 + 102,00 - 0,00 = 152,00.
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelector('#saldos-tabela tbody tr').children).map(function(td){"
                                "return td.textContent;})")),
              json({"Caixa da loja", "Caixa", "R$ 50,00", "R$ 102,00", "R$ 0,00", "R$ 152,00"}));
    EXPECT_EQ(texto(j, "#saldos-total"), "Saldo total R$ 152,00");
    capturar("financeiro_saldos.png");

    abrir_tela(j, "fluxo_caixa", "Fluxo de caixa");
    digitar(j, "#fluxo-de", "01/01/2025");
    digitar(j, "#fluxo-ate", "31/03/2025");
    // A single change event is sent after both dates are typed, so the query runs with the
    // complete period.
    js(j, "document.querySelector('#fluxo-ate').dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#fluxo-tabela tbody tr').length === 2 && "
                              "document.querySelector('#fluxo-grafico polyline')"));
    // The two open installments, due on 09/02 and 11/03, both fall inside the period and add up to
    // 200,00; the one already paid is not counted as receivable.
    EXPECT_NE(texto(j, "#fluxo-totais").find("A receber R$ 200,00"), std::string::npos) << texto(j, "#fluxo-totais");
    capturar("financeiro_fluxo.png");
  });
}

// Nota de entrada pela tela genérica de documentos: fornecedor escolhido, dois itens (um deles com
// produto achado pelo código de barras), gravada, escriturada depois da confirmação e travada; o
// estoque do produto e a movimentação que ela deixou. Um operador só com NFS-e tomadas vê a NFS-e
// no menu e não vê as notas.
TEST(Telas, NotaDeEntradaComDoisItensEscrituradaMoveOEstoque) {
  // A failed ASSERT inside this lambda returns from the lambda only, so the code after
  // abrir_programa still runs.
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json f = api.chamar("salvar_pessoa", json::array({{{"nome_razao_social", "Distribuidora Serra Azul"}, {"e_fornecedor", true}}}));
    ASSERT_EQ(f["ok"], true) << f.dump();
    const int64_t fornecedor = f["pessoa"]["id"].get<int64_t>();
    // No initial stock is given, so the 24 units expected at the end come entirely from the note.
    const json p = api.chamar("salvar_produto", json::array({{{"codigo_barras", "2000000000046"}, {"descricao", "Café torrado 500g"},
                                                            {"preco", "18,90"}, {"controla_estoque", true}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();

    abrir_tela(j, "documento:notas_entrada", "NF-e de Entrada");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=numero]')"));
    digitar(j, "#doc-form input[name=numero]", "8841");
    digitar(j, "#doc-form input[name=serie]", "1");
    const std::string sel = "document.querySelector('#doc-form select[name=fornecedor_id]')";
    // The supplier list is filled separately from the form, so the option must be present before
    // it is selected. The leading test keeps a select that is not there yet from raising a script
    // error.
    ASSERT_TRUE(esperar_js(j, sel + " && " + sel + ".querySelector('option[value=\"" + std::to_string(fornecedor) + "\"]')"));
    js(j, "(function(){var s=" + sel + ";s.value='" + std::to_string(fornecedor) + "';s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 0, "2000000000046");
    ASSERT_TRUE(esperar_js(j, linha_item(0) + ".querySelector('[data-campo=descricao] input').value === 'Café torrado 500g'"));
    item_campo(j, 0, "quantidade", "24");
    item_campo(j, 0, "valor_unitario", "11,25");
    clicar(j, "#doc-item-novo");
    // This row is typed by hand and never linked to a product. It counts in the total but has no
    // stock to move, which is why a single movement is expected later.
    item_campo(j, 1, "descricao", "Frete de embalagens");
    item_campo(j, 1, "quantidade", "1");
    item_campo(j, 1, "valor_unitario", "15");
    item_campo(j, 1, "desconto", "2,50");
    // 24 x 11,25 = 270,00, plus 15,00 - 2,50 = 12,50, makes 282,50.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_total]').value === '282,50'"))
        << valor(j, "#doc-form input[name=valor_total]");
    capturar("nota_entrada.png");
    clicar(j, "#doc-salvar");
    // The title carries the number typed in the form, 8841, and appears once the note is saved;
    // the stock movement later quotes the same text as its reason.
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'Nota de Entrada 8841'"))
        << texto(j, "#doc-titulo");
    EXPECT_EQ(status_do_form(j, "status"), "Rascunho");

    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-acoes [data-acao=escriturar]')"));
    clicar(j, "#doc-acoes [data-acao=escriturar]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-mensagem"), "Escriturar esta nota? O estoque dos itens será somado.");
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=status]') && "
                              "document.querySelector('#doc-form select[name=status]').value === 'Escriturada'"));
    // Escriturada: só leitura e sem nenhuma ação; o aviso diz a situação como ela se escreve.
    EXPECT_EQ(texto(j, "#doc-travado"), "Escriturada — somente leitura.");
    EXPECT_FALSE(existe(j, "#doc-salvar"));
    EXPECT_FALSE(existe(j, "#doc-acoes [data-acao]"));
    // O fornecedor aparece pelo nome quando as escolhas chegam, não como "(registro N)".
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=fornecedor_id]').selectedOptions[0]"
                              ".textContent.includes('Distribuidora Serra Azul')"))
        << js(j, "document.querySelector('#doc-form select[name=fornecedor_id]').selectedOptions[0].textContent");
    capturar("nota_entrada_escriturada.png");

    const json prod = api.chamar("obter_produto", json::array({p["produto"]["id"]}));
    EXPECT_EQ(prod["produto"]["estoque"], 24.0) << prod.dump();
    const json movs = api.chamar("listar_movimentacoes", json::array({p["produto"]["id"]}));
    // Exactly one movement: the linked item produced it, the hand-typed one produced none, and
    // saving the draft added nothing of its own.
    ASSERT_EQ(movs["movimentacoes"].size(), 1u) << movs.dump();
    EXPECT_EQ(movs["movimentacoes"][0]["tipo"], "Entrada");
    EXPECT_EQ(movs["movimentacoes"][0]["motivo"], "Nota de Entrada 8841");
    const json nota = api.chamar("listar_documentos", json::array({"notas_entrada"}))["registros"][0];
    EXPECT_EQ(nota["valor_total"], 282.5);
    EXPECT_EQ(nota["itens"].size(), 2u);
    clicar(j, "#doc-cancelar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));
    EXPECT_NE(texto(j, "#doc-tabela tbody tr[data-id]").find("Escriturada"), std::string::npos);
  });

  // An API object used without a window has its own session, so it must sign in before it can
  // create the group and the user.
  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  // The group must exist first because the user refers to it by id. NfseTomados is its only
  // permission, which makes the menu checks below meaningful.
  const json g = admin.chamar("salvar_registro", json::array({"grupos_permissao", {{"nome", "Tomadas"}, {"permissoes_vevazo", "NfseTomados"}}}));
  ASSERT_EQ(g["ok"], true) << g.dump();
  ASSERT_EQ(admin.chamar("salvar_registro", json::array({"usuarios", {{"nome", "Rui Tomé"}, {"login", "rui"}, {"senha", "rui12345"},
                                                          {"primeiro_acesso", false}, {"grupo_permissao_id", g["registro"]["id"]}}}))["ok"],
            true);
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "rui", "rui12345");
    // The entry that should be there is awaited first. Without that, the absence checks below
    // would pass on a menu that had not been drawn yet.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"documento:nfse\"]')"));
    for (const char* id : {"documento:notas_entrada", "documento:notas_saida", "documento:cte"})
      EXPECT_FALSE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    // The refusal must also come from the API, not just from the menu hiding the entry.
    EXPECT_EQ(api.chamar("listar_documentos", json::array({"notas_saida"}))["sem_permissao"], true);
    abrir_tela(j, "documento:nfse", "NFS-e");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_servicos]')"));
    // The operation is set to Tomado, the kind of NFS-e this user's group covers, before anything
    // is saved.
    js(j, "(function(){var s=document.querySelector('#doc-form select[name=operacao]');s.value='Tomado';"
          "s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
    digitar(j, "#doc-form input[name=valor_servicos]", "1.000,00");
    digitar(j, "#doc-form input[name=aliquota_iss]", "5");
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'NFS-e 1'")) << texto(j, "#doc-titulo");
    // 5% of 1.000,00 is 50,00; the user types only the base and the rate, and the tax is filled in
    // by the system.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_iss]').value === '50,00'"))
        << valor(j, "#doc-form input[name=valor_iss]");
    // As ações da NFS-e em rascunho: registrar, autorizar à mão e cancelar.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#doc-acoes [data-acao]')).map(function(b){return b.dataset.acao;})"),
              R"(["registrar","autorizar","cancelar"])");
    capturar("nfse_tomada.png");
  });
}

}  // namespace
}  // namespace teste_janela
