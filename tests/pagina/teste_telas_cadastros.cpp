// Cadastros gerados dos esquemas, na janela de verdade (WebKitGTK sob Xvfb) falando com a ponte
// de verdade (VevazoApi sobre bancos SQLite numa pasta provisória): menu pelas permissões, lista
// e formulário genéricos, produtos com preço em notação brasileira, configurações em abas, grade
// de filhos, as recusas de acesso e a troca de senha exigida. A página é dirigida por scripts
// avaliados nela, como o usuário faria clicando e digitando.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Telas, GrupoDePermissaoCriadoAchadoEditadoDesligadoEExcluidoPelaTela) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // O menu segue o catálogo de permissões: grupos na ordem dele.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('.menu-grupo-titulo')).map(function(e){return e.textContent;})"
                    ".filter(function(t){return ['Cadastros','Sistema'].includes(t);})"),
              R"(["Cadastros","Sistema"])");
    abrir_tela(j, "cadastro:grupos_permissao", "Gerenciar Grupos de Permissão");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-contador').textContent === 'Nenhum registro'"));
    // Outro grupo, gravado por fora, para a busca ter o que deixar de fora.
    ASSERT_EQ(api.chamar("salvar_registro", json::array({"grupos_permissao",
                                                         {{"nome", "Gerência"}, {"descricao", "Donos"}}}))["ok"],
              true);

    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(texto(j, "#form-titulo"), "Incluir grupo");
    // As permissões são marcadas nas caixas montadas do catálogo, agrupadas como ele agrupa.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Produtos]')"));
    EXPECT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('[data-nome=permissoes_vevazo] legend'))"
                              ".map(function(l){return l.firstChild.textContent;}).join('|') === "
                              "'Cadastros|Movimentações|Contratos|Financeiro|Fiscal|Relatórios|Sistema'"));
    // Os nomes ao lado das caixas vêm do sistema (rotulos_permissao), não da chave.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=NfeSaida]')"
                              ".parentElement.textContent === 'NF-e / NFC-e de saída'"));
    digitar(j, "#form-registro input[name=nome]", "Caixas da tarde");
    digitar(j, "#form-registro textarea[name=descricao]", "Turno das 14h às 22h");
    clicar(j, "input[name=permissoes_vevazo][value=Produtos]");
    clicar(j, "input[name=permissoes_vevazo][value=Categorias]");
    clicar(j, "input[name=permissoes_pdv][value=Sangria]");
    capturar("formulario_grupo.png");
    // Enter no campo de texto grava (teclado de verdade, pelo XTest).
    js(j, "document.querySelector('#form-registro input[name=nome]').focus();true");
    focar(*achar_janela("Quelta Zivozo"));
    std::this_thread::sleep_for(300ms);
    teclar("Return");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 2"));
    const json grupos = registros(api, "grupos_permissao");
    json criado;
    for (const json& g : grupos)
      if (g["nome"] == "Caixas da tarde") criado = g;
    ASSERT_TRUE(criado.is_object()) << grupos.dump();
    EXPECT_EQ(criado["permissoes_vevazo"], "Produtos,Categorias");
    EXPECT_EQ(criado["permissoes_pdv"], "Sangria");
    EXPECT_EQ(criado["descricao"], "Turno das 14h às 22h");
    capturar("lista_grupos.png");

    // A busca vai ao sistema com o filtro; sem acento e sem caixa também acha.
    digitar(j, "#lista-busca", "TARDE");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 1"));
    EXPECT_EQ(coluna(j, 0), json::array({"Caixas da tarde"}));
    digitar(j, "#lista-busca", "nada parecido");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    EXPECT_EQ(texto(j, ".lista-vazia"), "Nada encontrado para \"nada parecido\".");
    digitar(j, "#lista-busca", "tarde");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 1"));

    // Editar abre com o que está gravado; Esc sem mudança fecha na hora; com mudança pergunta, e
    // "Continuar editando" mantém o rascunho, "Descartar" fecha sem gravar.
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Categorias]').checked"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "Caixas da tarde");
    EXPECT_EQ(js(j, "document.querySelector('input[name=permissoes_vevazo][value=Clientes]').checked"), "false");
    std::this_thread::sleep_for(300ms);
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    EXPECT_EQ(js(j, "document.querySelector('#modal').hidden"), "true");
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Categorias]').checked"));
    std::this_thread::sleep_for(300ms);
    digitar(j, "#form-registro input[name=nome]", "rascunho que não fica");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-titulo"), "Descartar alterações");
    clicar(j, "#modal-cancelar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "rascunho que não fica");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "Caixas da tarde");
    digitar(j, "#form-registro textarea[name=descricao]", "Turno da tarde e da noite");
    clicar(j, "input[name=permissoes_vevazo][value=Produtos]");  // desmarca
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Turno da tarde e da noite")));
    for (const json& g : registros(api, "grupos_permissao")) {
      if (g["nome"] == "Caixas da tarde") {
        EXPECT_EQ(g["permissoes_vevazo"], "Categorias");
      }
    }

    // Desligar: some da lista de ativos e volta com "Mostrar inativos", marcado como inativo.
    clicar_na_linha(j, "Caixas da tarde", ".acao-ativo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    clicar(j, "#lista-inativos");
    ASSERT_TRUE(esperar_js(j, linha_com("Caixas da tarde")));
    EXPECT_EQ(js(j, linha_com("Caixas da tarde") + ".classList.contains('inativo')"), "true");
    EXPECT_EQ(js(j, linha_com("Caixas da tarde") + ".querySelector('.selo').textContent"), "\"Inativo\"");
    for (const json& g : registros(api, "grupos_permissao")) {
      if (g["nome"] == "Caixas da tarde") {
        EXPECT_EQ(g["ativo"], false);
      }
    }

    // Excluir pergunta antes; cancelar mantém, confirmar apaga.
    clicar_na_linha(j, "Caixas da tarde", ".acao-excluir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_NE(texto(j, "#modal-mensagem").find("\"Caixas da tarde\""), std::string::npos);
    clicar(j, "#modal-cancelar");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(registros(api, "grupos_permissao").size(), 2u);
    clicar_na_linha(j, "Caixas da tarde", ".acao-excluir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    const json restantes = registros(api, "grupos_permissao");
    ASSERT_EQ(restantes.size(), 1u);
    EXPECT_EQ(restantes[0]["nome"], "Gerência");
  });
}

TEST(Telas, ProdutoComPrecoEmNotacaoBrasileiraERecusaDoSistemaAoLadoDoFormulario) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    // Muitas seções: o formulário do produto vem em abas, e o preço mora em "Preços e estoque".
    EXPECT_TRUE(existe(j, "#form-registro .abas"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100103");
    digitar(j, "#form-registro input[name=descricao]", "Café torrado 500 g");
    digitar(j, "#form-registro input[name=preco]", "1.234,56");
    digitar(j, "#form-registro input[name=preco_custo]", "850,5");
    // Ao sair do campo (o web-view sem foco de janela não dá blur sozinho) o valor se mostra como foi lido.
    js(j, "document.querySelector('#form-registro input[name=preco_custo]').dispatchEvent(new FocusEvent('blur'));true");
    EXPECT_EQ(valor(j, "#form-registro input[name=preco_custo]"), "850,50");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Café torrado 500 g")));
    // Colunas do esquema: código de barras, descrição, unidade, preço, estoque.
    EXPECT_EQ(js(j, linha_com("Café torrado 500 g") + ".children[3].textContent"), "\"R$ 1.234,56\"");
    // A empresa já vem com produtos de partida: a busca pelo código separa o nosso.
    const json produtos = api.chamar("listar_produtos", json::array({"7891000100103", true}))["produtos"];
    ASSERT_EQ(produtos.size(), 1u);
    EXPECT_DOUBLE_EQ(produtos[0]["preco"].get<double>(), 1234.56);
    EXPECT_DOUBLE_EQ(produtos[0]["preco_custo"].get<double>(), 850.5);

    // Entrada de estoque pela linha, com quantidade em vírgula decimal.
    clicar_na_linha(j, "Café torrado 500 g", ".acao-entrada");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=quantidade]')"));
    digitar(j, "#form-registro input[name=quantidade]", "12,5");
    digitar(j, "#form-registro input[name=motivo]", "Compra do fornecedor");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Café torrado 500 g") + ".children[4].textContent === '12,5'"));
    clicar_na_linha(j, "Café torrado 500 g", ".acao-historico");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-historico #tabela-movimentacoes tbody tr')"));
    EXPECT_NE(texto(j, "#painel-historico tbody tr").find("Compra do fornecedor"), std::string::npos);
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-historico')"));

    // Outro produto com o mesmo código: o sistema recusa, a frase aparece no formulário e o que
    // foi digitado continua lá para corrigir.
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100103");
    digitar(j, "#form-registro input[name=descricao]", "Café moído 250 g");
    digitar(j, "#form-registro input[name=preco]", "19,90");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#form-erro"), "Já existe produto com o código 7891000100103.");
    EXPECT_TRUE(form_aberto(j));
    EXPECT_EQ(valor(j, "#form-registro input[name=descricao]"), "Café moído 250 g");
    EXPECT_EQ(valor(j, "#form-registro input[name=preco]"), "19,90");
    EXPECT_EQ(js(j, "document.querySelector('#form-salvar').disabled"), "false");
    capturar("formulario_recusa.png");
    // Corrigido o código, a mesma tela grava.
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100110");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Café moído 250 g")));
    // A busca ignora acentos: acha também o "Cafe torrado 500g" do catálogo inicial.
    EXPECT_EQ(api.chamar("listar_produtos", json::array({"Café", true}))["produtos"].size(), 3u);
    capturar("lista_produtos.png");
  });
}

TEST(Telas, ConfiguracoesEmAbasGravamOGrupoDaAba) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "configuracao:empresa", "Configurações");
    // As abas seguem o par grupo/aba dos campos dos sete grupos da tela.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.config-aba').length > 5"));
    const json abas = json::parse(js(j, "Array.from(document.querySelectorAll('.config-aba')).map(function(b){return b.textContent;})"));
    for (const char* a : {"Empresa", "Certificado", "E-mail", "PIX", "Sincronização", "Personalização", "Impressora"})
      EXPECT_NE(std::find(abas.begin(), abas.end(), a), abas.end()) << a << " em " << abas.dump();
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-form input[name=razao_social]')"));
    capturar("configuracoes.png");
    digitar(j, ".config-form input[name=razao_social]", "Padaria Pão Quente Ltda");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Configurações salvas.'"));
    EXPECT_EQ(api.chamar("ler_configuracao", json::array({"empresa"}))["dados"]["razao_social"],
              "Padaria Pão Quente Ltda");
    // O cabeçalho mostra a empresa gravada na hora, sem sair e entrar de novo.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-empresa').textContent === 'Padaria Pão Quente Ltda'"))
        << texto(j, "#cabecalho-empresa");

    // Recusa do sistema numa aba: a frase fica na aba, o valor digitado também.
    clicar(j, ".config-aba[data-aba=\"E-mail\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-form input[name=smtp_porta]')"));
    digitar(j, ".config-form input[name=smtp_porta]", "porta");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#config-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#config-erro"), "Porta deve ser um número inteiro.");
    EXPECT_EQ(valor(j, ".config-form input[name=smtp_porta]"), "porta");
  });
}

TEST(Telas, ClienteComTelefoneELimiteEContratoComItensNaGradeDeFilhos) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome_razao_social]')"));
    // Incluído pela tela de clientes, já vem marcado como cliente.
    EXPECT_EQ(js(j, "document.querySelector('#form-registro input[name=e_cliente]').checked"), "true");
    digitar(j, "#form-registro input[name=nome_razao_social]", "Mercearia Dois Irmãos");
    digitar(j, "#form-registro input[name=cpf_cnpj]", "12.345.678/0001-95");
    digitar(j, "#form-registro input[name=limite_credito]", "1.234,56");
    clicar(j, "#form-registro input[name=e_fornecedor]");
    clicar(j, "[data-filho=telefones] .grade-adicionar");
    digitar(j, "[data-filho=telefones] tr.grade-linha input[name=numero]", "(11) 98888-7777");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Mercearia Dois Irmãos")));
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[1].textContent"), "\"12.345.678/0001-95\"");
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[2].textContent"), "\"(11) 98888-7777\"");
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[4].textContent"), "\"Cliente, Fornecedor\"");
    const json pessoas = api.chamar("listar_pessoas", json::array({"cliente", "Dois Irmãos", true}))["pessoas"];
    ASSERT_EQ(pessoas.size(), 1u);
    const json p = api.chamar("obter_pessoa", json::array({pessoas[0]["id"]}))["pessoa"];
    EXPECT_DOUBLE_EQ(p["limite_credito"].get<double>(), 1234.56);
    EXPECT_EQ(p["cpf_cnpj"], "12345678000195");
    ASSERT_EQ(p["telefones"].size(), 1u);
    EXPECT_EQ(p["telefones"][0]["tipo"], "Celular");
    // Reaberta, a pessoa mostra o limite em reais e a linha de telefone gravada.
    clicar_na_linha(j, "Mercearia Dois Irmãos", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=limite_credito]')"));
    EXPECT_EQ(valor(j, "#form-registro input[name=limite_credito]"), "1.234,56");
    EXPECT_EQ(valor(j, "[data-filho=telefones] tr.grade-linha input[name=numero]"), "(11) 98888-7777");
    capturar("formulario_pessoa.png");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // Contrato: referência à pessoa, data em DD/MM/AAAA e itens na grade de filhos.
    abrir_tela(j, "cadastro:contratos", "Gerenciar Contratos");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('#form-registro select[name=pessoa_id] option'))"
                              ".some(function(o){return o.textContent.includes('Mercearia Dois Irmãos');})"));
    digitar(j, "#form-registro input[name=titulo]", "Manutenção mensal");
    js(j, "(function(){var s=document.querySelector('#form-registro select[name=pessoa_id]');"
          "s.value=Array.from(s.options).find(function(o){return o.textContent.includes('Mercearia');}).value;})();true");
    digitar(j, "#form-registro input[name=valor]", "350,00");
    digitar(j, "#form-registro input[name=data_inicio]", "31/02/2027");
    for (int i = 0; i < 2; ++i) clicar(j, "[data-filho=itens] .grade-adicionar");
    js(j, "(function(){var l=document.querySelectorAll('[data-filho=itens] tr.grade-linha');"
          "var pôr=function(tr,n,v){tr.querySelector('[name='+n+']').value=v;};"
          "pôr(l[0],'descricao','Visita técnica');pôr(l[0],'preco_unitario','120,50');pôr(l[0],'quantidade_contratada','2');"
          "pôr(l[1],'descricao','Troca de filtro');pôr(l[1],'preco_unitario','1.050,00');pôr(l[1],'quantidade_contratada','1');})();true");
    // Data impossível nem vai ao sistema: a página diz o formato e nada é gravado.
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-erro').hidden === false"));
    EXPECT_NE(texto(j, "#form-erro").find("data inválida (use DD/MM/AAAA)"), std::string::npos) << texto(j, "#form-erro");
    EXPECT_EQ(registros(api, "contratos").size(), 0u);
    digitar(j, "#form-registro input[name=data_inicio]", "05/01/2027");
    capturar("formulario_contrato.png");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    ASSERT_TRUE(esperar_js(j, linha_com("Manutenção mensal")));
    EXPECT_NE(texto(j, "#lista-tabela tbody tr[data-id]").find("Mercearia Dois Irmãos"), std::string::npos)
        << "a coluna de referência mostra o nome, não o id";
    const json contratos = registros(api, "contratos");
    ASSERT_EQ(contratos.size(), 1u);
    EXPECT_EQ(contratos[0]["data_inicio"].get<std::string>().substr(0, 10), "2027-01-05");
    EXPECT_DOUBLE_EQ(contratos[0]["valor"].get<double>(), 350.0);
    ASSERT_EQ(contratos[0]["itens"].size(), 2u) << contratos.dump();
    EXPECT_EQ(contratos[0]["itens"][1]["descricao"], "Troca de filtro");
    EXPECT_DOUBLE_EQ(contratos[0]["itens"][1]["preco_unitario"].get<double>(), 1050.0);
    EXPECT_DOUBLE_EQ(contratos[0]["itens"][0]["quantidade_contratada"].get<double>(), 2.0);
  });
}

TEST(Telas, OperadorComGrupoRestritoSoVeOQueOGrupoDaEAsRecusasDeAcesso) {
  // Grupo e usuário preparados pelo administrador, noutra ponte.
  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  const json g = admin.chamar("salvar_registro", json::array({"grupos_permissao",
                                                              {{"nome", "Estoquistas"}, {"permissoes_vevazo", "Produtos,Categorias"}}}));
  ASSERT_EQ(g["ok"], true) << g.dump();
  const int64_t grupo = g["registro"]["id"].get<int64_t>();
  const json u = admin.chamar("salvar_registro", json::array({"usuarios",
                                                              {{"nome", "Joana Prado"}, {"login", "joana"}, {"senha", "joana123"},
                                                               {"primeiro_acesso", false}, {"grupo_permissao_id", grupo}}}));
  ASSERT_EQ(u["ok"], true) << u.dump();

  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "joana", "joana123");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=produtos]')"));
    // Controladas que o grupo dá ficam; as que ele não dá somem; as livres ficam para todos.
    for (const char* id : {"produtos", "cadastro:categorias", "movimentacoes_estoque", "inicio"})
      EXPECT_TRUE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    for (const char* id : {"cadastro:grupos_permissao", "cadastro:usuarios", "configuracao:empresa",
                           "pessoas:cliente", "pessoas:fornecedor", "cadastro:contratos", "cadastro:formas_pagamento"})
      EXPECT_FALSE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    EXPECT_FALSE(existe(j, "[data-grupo=Contratos]")) << "grupo sem nenhuma tela permitida some inteiro";
    capturar("menu_restrito.png");

    // O grupo perde Produtos com a tela aberta: a gravação volta sem_permissao, a página avisa
    // e fica onde estava, com o formulário e o que foi digitado.
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    ASSERT_EQ(admin.chamar("salvar_registro", json::array({"grupos_permissao",
                                                           {{"id", grupo}, {"permissoes_vevazo", "Categorias"}}}))["ok"],
              true);
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7890000000017");
    digitar(j, "#form-registro input[name=descricao]", "Pão de forma");
    digitar(j, "#form-registro input[name=preco]", "8,99");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso.visivel[data-tipo=alerta]')"));
    EXPECT_NE(texto(j, "#aviso").find("Sem permissão"), std::string::npos) << texto(j, "#aviso");
    EXPECT_TRUE(form_aberto(j));
    EXPECT_EQ(valor(j, "#form-registro input[name=descricao]"), "Pão de forma");
    EXPECT_FALSE(existe(j, "#tela-sistema[hidden]"));

    // A sessão acaba por fora: a próxima chamada volta requer_login e a página vai à entrada.
    js(j, "window.vevazo.api.sair();true");
    std::this_thread::sleep_for(300ms);
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-login').hidden === false"));
    EXPECT_FALSE(form_aberto(j)) << "o formulário some com o sistema";
    // De volta como administrador: o menu é o dele, completo.
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"cadastro:grupos_permissao\"]')"));
    EXPECT_TRUE(existe(j, "[data-tela=\"configuracao:empresa\"]"));
  });
}

// O administrador marca "Exigir troca de senha" para quem já está dentro: a ponte recusa a
// próxima operação (requer_troca_senha) e a página abre a troca de senha ali mesmo; trocada,
// o operador volta ao sistema e a tela abre.
TEST(Telas, TrocaDeSenhaExigidaComOOperadorDentro) {
  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  const json u = admin.chamar("salvar_registro", json::array({"usuarios",
                                                              {{"nome", "Bruno Lima"}, {"login", "bruno"}, {"senha", "bruno123"},
                                                               {"primeiro_acesso", false}}}));
  ASSERT_EQ(u["ok"], true) << u.dump();
  const int64_t bruno = u["registro"]["id"].get<int64_t>();

  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "bruno", "bruno123");
    ASSERT_EQ(admin.chamar("salvar_registro", json::array({"usuarios", {{"id", bruno}, {"primeiro_acesso", true}}}))["ok"],
              true);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"cadastro:categorias\"]')"));
    clicar(j, "[data-tela=\"cadastro:categorias\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-troca-senha').hidden === false"));
    EXPECT_TRUE(js(j, "document.querySelector('#tela-sistema').hidden") == "true");
    capturar("troca_senha_exigida.png");
    js(j, "document.querySelector('#troca-atual').value='bruno123';document.querySelector('#troca-nova').value="
          "'bruno-novo';document.querySelector('#troca-confirmacao').value='bruno-novo';"
          "document.querySelector('#form-troca-senha').requestSubmit();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-sistema').hidden === false"));
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
  });
  EXPECT_EQ(admin.chamar("entrar", json::array({"bruno", "bruno-novo"}))["primeiro_acesso"], false);
}

}  // namespace
}  // namespace teste_janela
