// Os tópicos da ajuda, como dados: um por área do programa, na ordem do índice. O corpo é texto
// puro; [[chave]] e [[chave|rótulo]] marcam links para outros tópicos (o teste confere que todos
// existem).
#include "core/services/sistema/ajuda_service.hpp"

#include <nlohmann/json.hpp>

namespace quelta::ajuda {

namespace {

// Builds the whole catalog by value; catalogo calls it once and keeps the result. Each entry is
// filled by position: key, category, title, keywords, related keys, body. The keywords and the
// related keys are both lists of strings, so swapping them still compiles; it would show up as
// related keys that links_invalidos can't find. Keys must be unique, since lookup stops at the
// first match, and may hold only lowercase ASCII letters, digits and hyphens, or the link pattern
// won't recognize them inside a body.
std::vector<Topico> montar() {
  // Category names are shared through these locals because categorias groups topics by exact text:
  // one differing letter would open a second category in the index. Each topic copies the name
  // into its own string, so the locals may vanish when the function returns. Their order here has
  // no effect; the index order comes from the first topic that uses each one.
  const std::string P = "Primeiros passos", C = "Cadastros", M = "Movimentações", F = "Financeiro",
                    FE = "Ferramentas", S = "Sistema", A = "Ajuda";
  // The order of entries is visible: a blank search returns it as is, and the index keeps it
  // within each category. A new topic therefore belongs beside its neighbours, not simply at the
  // end. Keywords supply words the title lacks and may keep their accents: "inventario" reaches
  // "estoque" through the keyword "inventário" (5) and the body (1), 6 points in all. Bodies are
  // searched with their link marks, so a key inside [[ ]] also counts as body text. A link without
  // a label shows the target's title, so renaming a topic changes the wording of sentences that
  // link to it.
  return {
      {"visao-geral", P, "Visão geral do sistema",
       {"inicio", "começar", "menus", "abas", "ribbon", "navegação"},
       {"dashboard", "configuracoes", "backup"},
       R"(O Quelta Zivozo é a retaguarda do Quelta PDV: aqui ficam os cadastros, o estoque, os documentos comerciais, as configurações e as cópias de segurança que o ponto de venda usa. Os dois programas abrem os mesmos arquivos ao mesmo tempo, então o que se grava aqui vale no caixa na hora.

O menu à esquerda mostra só o que o grupo de permissão do operador libera. O cabeçalho mostra a empresa, o operador e a versão, com a troca de empresa, as mensagens recebidas e o botão de sair.

Para começar:
· confira os dados da empresa em [[configuracoes]];
· cadastre [[produtos]] e [[clientes]];
· programe o [[backup]].

O [[dashboard|painel inicial]] resume o dia a cada entrada.)"},
      {"dashboard", P, "Painel inicial (Dashboard)",
       {"dashboard", "painel", "resumo", "indicadores", "alertas"},
       {"visao-geral", "relatorios", "estoque"},
       R"(O painel inicial é a primeira tela depois da entrada. Ele reúne os avisos do dia: as mensagens da equipe do Quelta ainda não lidas e os produtos abaixo do estoque mínimo (veja [[estoque]]).

Logo abaixo ficam os números do dia (vendas, total vendido, produtos ativos e produtos com estoque baixo) e quatro gráficos: as vendas dos últimos 14 dias, as formas de pagamento e os produtos mais vendidos dos últimos 30 dias, e as contas a receber e a pagar dos próximos 30 dias, com as vencidas. Os gráficos pedem a permissão "Painel"; venda cancelada não entra neles. Para os números de um período, veja os [[relatorios]].

Para voltar ao painel, use "Início" no menu. Veja também a [[visao-geral]].)"},
      {"abas", P, "Abas de trabalho", {"aba", "janela", "fechar", "múltiplas telas"}, {"visao-geral"},
       R"(Cada tela aberta pelo menu ocupa a área de trabalho à direita. Uma lista abre o formulário do registro escolhido por cima dela; Enter grava e Esc fecha o formulário, perguntando antes quando algo mudou sem gravar.

Trocar de tela pelo menu fecha o formulário aberto. Para ter duas telas lado a lado, abra uma segunda janela do programa.

Veja a [[visao-geral]] para conhecer os menus.)"},

      {"clientes", C, "Clientes e demais pessoas",
       {"cliente", "fornecedor", "vendedor", "transportadora", "colaborador", "cpf", "cnpj"},
       {"produtos", "contratos", "contas-pagar"},
       R"(Clientes, fornecedores, vendedores, funcionários, técnicos e transportadoras são um só cadastro de pessoas com papéis: a mesma pessoa pode ser cliente e fornecedor. Cada pessoa tem endereços, telefones e e-mails.

O CPF/CNPJ é gravado sem pontuação e não se repete. O CPF tem 11 dígitos e o CNPJ 14 caracteres, numérico ou alfanumérico. Dígitos verificadores que não conferem não impedem a gravação, mas a tela mostra um aviso.

Ao lado do campo CPF/CNPJ, o botão "Consultar CNPJ" busca na base pública da Receita Federal a razão social, o nome fantasia e o endereço, e preenche o formulário; nada é gravado até você salvar.

Veja também [[produtos]], [[contratos]] e [[contas-pagar]].)"},
      {"produtos", C, "Produtos",
       {"produto", "mercadoria", "gtin", "ean", "código de barras", "ncm", "preço"},
       {"categorias", "estoque", "promocoes", "clientes"},
       R"(O cadastro de produtos (menu Cadastros > Produtos) guarda descrição, códigos de barras (GTIN/EAN) e códigos de embalagem, NCM, unidade, preços e o estoque mínimo. O PDV acha o produto pelo código de barras, pelo código interno ou pelo nome.

Preços são digitados em notação brasileira ("1.234,56"). Cada produto pertence a uma das [[categorias]]; as entradas e ajustes de quantidade ficam em [[estoque]].

Veja também [[promocoes]] e [[clientes]].)"},
      {"categorias", C, "Categorias", {"categoria", "grupo", "classificação", "hierarquia"}, {"produtos"},
       R"(As categorias agrupam os [[produtos]] para a busca, os relatórios e o PDV. Uma categoria pode ficar dentro de outra, formando uma hierarquia.

Uma categoria usada por produtos não pode ser excluída: desative-a. A lista tem busca sem diferença de maiúsculas nem de acentos.)"},
      {"servicos", C, "Serviços", {"serviço", "nfse", "iss", "lc 116", "ctiss"}, {"nfse", "contratos"},
       R"(O cadastro de serviços (menu Cadastros > Serviços) guarda o que a empresa presta, com o preço e os códigos de tributação do ISS (item da lista da LC 116 e código CTISS do município).

Os serviços entram nas ordens de serviço, nos [[contratos]] e na [[nfse]].)"},
      {"promocoes", C, "Promoções",
       {"promoção", "desconto", "leve x pague y", "fidelidade", "pontos", "campanha"},
       {"produtos", "afiliados"},
       R"(O cadastro de promoções (menu Cadastros > Promoções) dá desconto em [[produtos]] por período: preço promocional, percentual de desconto ou "leve X, pague Y". O PDV aplica a promoção vigente na venda.

O programa de pontos dos [[afiliados]] ainda está sendo construído nesta versão.)"},
      {"afiliados", C, "Afiliados (programa de fidelidade)",
       {"afiliado", "fidelidade", "pontos", "resgate", "ctrl+r"},
       {"promocoes", "clientes"},
       R"(O programa de fidelidade dá pontos aos [[clientes]] afiliados a cada compra; no PDV, Ctrl+R abre o resgate dos pontos acumulados.

Esta parte ainda está sendo construída; veja também [[promocoes]].)"},
      {"contratos", C, "Contratos", {"contrato", "recorrente", "mensalidade", "assinatura"},
       {"servicos", "ordens-faturamento", "nfse"},
       R"(Um contrato registra um serviço recorrente (mensalidade, assinatura) de um cliente: os itens, o valor, o dia de vencimento e a vigência.

Os contratos dão origem às [[ordens-faturamento]], que geram a cobrança e a [[nfse]] de cada ciclo. Os itens vêm do cadastro de [[servicos]].)"},
      {"formas-pagamento", C, "Formas de pagamento e crediário",
       {"forma de pagamento", "crediário", "parcelas", "juros", "entrada"},
       {"contas-pagar", "terminais"},
       R"(As formas de pagamento (dinheiro, cartão, Pix, crediário ...) e as condições de pagamento ficam em Cadastros. Uma condição diz em quantas parcelas, com que intervalo, com ou sem entrada e com que juros a venda é dividida.

O PDV ([[terminais]]) mostra estas formas no fechamento da venda; as parcelas a prazo viram [[contas-pagar|contas a receber]].)"},

      {"dav", M, "Pedidos, orçamentos e ordens de serviço",
       {"pedido", "orçamento", "dav", "pré-venda", "ordem de serviço", "os"},
       {"nfe-saida", "produtos"},
       R"(Orçamentos, pedidos e ordens de serviço ficam no menu Movimentações. Cada um tem uma lista com filtro de status, período e busca, e um formulário com a grade de itens: o produto é achado pelo código de barras, código interno ou nome, e os totais são recalculados enquanto se digita.

Os botões do rodapé são as ações que o status atual permite (enviar, aprovar, converter, cancelar, reabrir). Documento convertido ou cancelado abre só para leitura. As ordens de serviço pedem um tipo de OS.

A emissão da nota a partir do documento está em [[nfe-saida]]; os itens vêm de [[produtos]].)"},
      {"nfe-entrada", M, "NF-e de entrada e importação de XML",
       {"nfe", "entrada", "compra", "xml", "fornecedor", "escrituração"},
       {"estoque", "contas-pagar", "importar-xml"},
       R"(As notas de compra registram a entrada das mercadorias do fornecedor: os itens somam ao [[estoque]] e as duplicatas viram [[contas-pagar]].

O caminho mais rápido é [[importar-xml]]: o sistema lê o XML da NF-e do fornecedor e preenche a nota. O registro das notas de entrada ainda está sendo construído nesta versão.)"},
      {"importar-xml", M, "Importar XML da NF-e", {"importar", "xml", "danfe", "nfe", "fornecedor"},
       {"nfe-entrada", "clientes"},
       R"(Importar o XML lê o arquivo da NF-e recebida do fornecedor: emitente, itens, impostos e duplicatas. O emitente é procurado pelo CNPJ entre os fornecedores ([[clientes]]) e os itens pelos códigos dos produtos.

O resultado vira uma [[nfe-entrada|nota de entrada]]. A importação ainda está sendo construída nesta versão.)"},
      {"nfe-saida", M, "NF-e e NFC-e de saída",
       {"nfe", "nfce", "saída", "venda", "emissão", "danfe", "sefaz", "transmitir"},
       {"estoque", "contas-pagar", "dav", "configuracoes"},
       R"(A NF-e (modelo 55) e a NFC-e (modelo 65) de saída são emitidas pelas bibliotecas fiscais e transmitidas à SEFAZ. Antes de emitir, a tela Situação fiscal lista o que ainda impede a emissão (certificado, CSC, dados da empresa), cada item com "Corrigir".

Os dados fiscais ficam em [[configuracoes]] e em [[parametros]]. A nota baixa o [[estoque]] e pode vir de um pedido ([[dav]]); a venda a prazo gera [[contas-pagar|contas a receber]].

A emissão das notas pela retaguarda ainda está sendo construída; a situação fiscal já está disponível.)"},
      {"nfse", M, "NFS-e prestada e tomada", {"nfse", "serviço", "iss", "rps", "tomador", "prestador"},
       {"servicos", "relatorios", "contratos"},
       R"(A NFS-e documenta os [[servicos]] prestados (a empresa é a prestadora) e registra os tomados. A série e o próximo número do RPS, o padrão do município e o ambiente ficam no grupo de parâmetros da NFS-e das configurações.

Os [[contratos]] geram NFS-e a cada ciclo de faturamento. A emissão ainda está sendo construída nesta versão; veja também [[relatorios]].)"},
      {"cte-manifestacao", M, "CT-e e Manifestação do destinatário",
       {"cte", "conhecimento de transporte", "manifestação", "mde", "ciência"},
       {"nfe-entrada"},
       R"(A manifestação do destinatário informa à SEFAZ que a empresa tomou ciência, confirmou ou desconhece uma NF-e emitida contra o seu CNPJ. O CT-e registra o frete de uma compra.

Estas funções ainda não estão disponíveis nesta versão; as notas recebidas são tratadas em [[nfe-entrada]].)"},
      {"relatorios", M, "Relatórios",
       {"relatório", "vendas", "faturamento", "curva abc", "dre", "estoque"},
       {"dashboard", "estoque", "dre"},
       R"(A tela Relatórios gera, para o período escolhido (de um dia a outro, datas incluídas): o [[dre]], a posição do [[estoque]] (sem período), o faturamento por dia (PDV, notas de saída e serviços), as vendas do PDV, os serviços (NFS-e), as movimentações de estoque, a curva ABC de produtos (A até 80% acumulado da receita, B até 95%, C o resto), os documentos fiscais e o ISS por competência. Cada relatório mostra os totais embaixo e tem "Exportar", que grava em CSV, XLSX ou PDF. Venda cancelada aparece na lista de vendas, mas não entra em receita nenhuma.

O resumo do dia fica no [[dashboard]].)"},
      {"dre", M, "DRE — Demonstrativo de resultado", {"dre", "resultado", "lucro", "margem", "cmv"},
       {"relatorios", "contas-pagar"},
       R"(O DRE mostra o resultado simplificado de um período: a receita bruta (vendas do PDV, notas de saída válidas e serviços prestados), menos o ISS dos serviços, menos o custo das mercadorias vendidas (CMV, pela quantidade vendida vezes o custo atual do produto) e os serviços tomados. Os totais trazem a margem sobre a receita líquida e as compras escrituradas do período.

Ele fica na tela de [[relatorios]]; as [[contas-pagar|contas a pagar e a receber]] não entram nele.)"},

      {"contas-pagar", F, "Contas a pagar e a receber",
       {"conta a pagar", "conta a receber", "título", "parcela", "vencimento"},
       {"baixa", "renegociacao", "fluxo-caixa", "plano-contas"},
       R"(Cada compromisso financeiro é um título com uma ou mais parcelas, cada parcela com vencimento, valor e situação (aberta, paga em parte, paga, cancelada). Títulos a receber vêm das vendas a prazo e dos contratos; títulos a pagar, das compras e das despesas.

Pagamentos e recebimentos são lançados na [[baixa]]; o saldo de parcelas atrasadas pode ser refeito na [[renegociacao]]. Cada título tem uma conta do [[plano-contas]] e entra no [[fluxo-caixa]].

O módulo financeiro ainda está sendo construído nesta versão.)"},
      {"baixa", F, "Baixa de parcelas",
       {"baixa", "pagamento", "recebimento", "liquidação", "juros", "multa", "estorno"},
       {"contas-pagar", "conciliacao", "caixa-banco"},
       R"(A baixa registra o pagamento ou recebimento de uma parcela, no todo ou em parte, numa conta de [[caixa-banco]], com juros, multa e desconto quando houver. Uma baixa errada é desfeita pelo estorno, que devolve a parcela ao saldo anterior.

As baixas aparecem na [[conciliacao]] com o extrato do banco. Veja [[contas-pagar]]. Esta função ainda está sendo construída.)"},
      {"renegociacao", F, "Renegociação de parcelas",
       {"renegociação", "reparcelamento", "acordo", "saldo"},
       {"contas-pagar", "baixa"},
       R"(A renegociação junta o saldo de parcelas em aberto de um mesmo título e o divide em parcelas novas, com novos vencimentos. As parcelas antigas ficam registradas como renegociadas.

Veja [[contas-pagar]] e [[baixa]]. Esta função ainda está sendo construída.)"},
      {"caixa-banco", F, "Contas de caixa e banco", {"caixa", "banco", "conta", "saldo", "carteira"},
       {"baixa", "fluxo-caixa", "conciliacao"},
       R"(As contas de caixa e banco são onde o dinheiro fica: o caixa da loja, cada conta bancária, a carteira de cobrança. Cada [[baixa]] movimenta uma delas, e o saldo de cada conta é a soma dos seus movimentos.

Veja também [[fluxo-caixa]] e [[conciliacao]]. Esta função ainda está sendo construída.)"},
      {"fluxo-caixa", F, "Fluxo de caixa",
       {"fluxo de caixa", "projeção", "previsto", "realizado", "saldo"},
       {"contas-pagar", "caixa-banco"},
       R"(O fluxo de caixa mostra, dia a dia, o previsto (parcelas a vencer de [[contas-pagar|contas a pagar e a receber]]) e o realizado (baixas nas contas de [[caixa-banco]]), com o saldo projetado.

Esta função ainda está sendo construída.)"},
      {"conciliacao", F, "Conciliação bancária", {"conciliação", "extrato", "conferência", "banco"},
       {"baixa", "caixa-banco"},
       R"(A conciliação confere os movimentos de uma conta de [[caixa-banco]] com o extrato do banco: cada lançamento do extrato é casado com uma [[baixa]], e as diferenças ficam à vista.

Esta função ainda está sendo construída.)"},
      {"plano-contas", F, "Plano de contas",
       {"plano de contas", "classificação", "receita", "despesa"},
       {"contas-pagar", "dre"},
       R"(O plano de contas classifica receitas e despesas em grupos (por exemplo, Despesas > Aluguel). Cada título de [[contas-pagar]] recebe uma conta, e o [[dre]] soma por elas.

Esta função ainda está sendo construída.)"},

      {"boletos", FE, "Boletos e remessa CNAB",
       {"boleto", "cnab", "remessa", "cobrança", "cedente", "nosso número"},
       {"contas-pagar", "caixa-banco"},
       R"(Os boletos cobram as parcelas a receber ([[contas-pagar]]) pelo banco da empresa. O sistema já monta o código de barras, a linha digitável e o QR Pix dos cinco bancos atendidos e confere um boleto real digitado.

A emissão dos boletos das parcelas, o arquivo de remessa CNAB enviado ao banco e a leitura do retorno (que dá baixa nas parcelas pagas numa conta de [[caixa-banco]]) ainda estão sendo construídos.)"},
      {"ordens-faturamento", F, "Ordens de faturamento",
       {"ordem", "faturamento", "ciclo", "competência", "contrato"},
       {"contratos", "nfse", "boletos"},
       R"(A ordem de faturamento é o documento de cobrança de um ciclo: os itens a faturar de uma competência, em geral vindos dos [[contratos]]. Ela tem lista e formulário como os demais documentos, com as ações que o status permite.

Quando completos, o faturamento emitirá a [[nfse]] e os [[boletos]] de cada ordem; essas etapas ainda estão sendo construídas.)"},

      {"configuracoes", S, "Configurações",
       {"empresa", "cnpj", "razão social", "configurações", "árvore", "busca"},
       {"parametros", "pix", "impressora-config", "personalizacao", "sincronizacao", "visao-geral"},
       R"(As configurações (menu Sistema > Configurações) ficam em grupos por aba: empresa, [[parametros]] fiscais, e-mail, [[pix]], backup, [[impressora-config|impressora]], [[personalizacao]] e [[sincronizacao]].

No grupo da empresa, o botão "Consultar CNPJ" ao lado do CNPJ busca na base pública da Receita Federal a razão social, o nome fantasia, o telefone e o endereço e preenche os campos; confira e salve.

Senhas gravadas nunca voltam à tela: deixe o campo vazio para manter a que está gravada. Veja a [[visao-geral]].)"},
      {"parametros", S, "Parâmetros fiscais (NF-e, NFC-e, NFS-e...)",
       {"parâmetro", "nfe", "certificado", "csc", "simples nacional", "juros"},
       {"configuracoes", "nfe-saida"},
       R"(Os parâmetros fiscais ficam nas [[configuracoes]]: o regime tributário (CRT), o certificado digital e a sua senha, a série e o próximo número da NF-e e da NFC-e, o CSC da NFC-e, os padrões de CST, CSOSN e CFOP, a alíquota de crédito do Simples Nacional e a NFS-e.

A tela Situação fiscal mostra o que falta para emitir a [[nfe-saida]].)"},
      {"pix", S, "Configuração PIX", {"pix", "psp", "chave pix", "client id", "cobrança"},
       {"configuracoes", "boletos"},
       R"(O grupo Pix das [[configuracoes]] guarda a chave Pix da empresa e as credenciais do PSP (client id e segredo), usadas para gerar cobranças Pix e o QR dos [[boletos]]. O segredo gravado nunca volta à tela.)"},
      {"impressora-config", S, "Impressora (padrão do sistema)",
       {"impressora", "cupom", "porta", "colunas", "gaveta"},
       {"configuracoes", "terminais"},
       R"(O grupo Impressora das [[configuracoes]] diz o modelo, a porta, o número de colunas, as linhas a pular no fim, o corte de papel, a abertura da gaveta, as cópias e o cabeçalho e o rodapé do cupom. A impressora é desta máquina: cada caixa ([[terminais]]) tem a sua.)"},
      {"personalizacao", S, "Personalização (cor do sistema)", {"personalização", "cor", "tema", "logotipo"},
       {"configuracoes"},
       R"(Em Personalização, nas [[configuracoes]], escolha a cor principal do sistema; a cor é desta máquina e não vai para os outros terminais. O logotipo da empresa fica no grupo da empresa.)"},
      {"sincronizacao", S, "Sincronização com o servidor", {"sincronização", "sync", "servidor", "offline"},
       {"configuracoes", "terminais"},
       R"(A sincronização leva os dados deste terminal a um servidor PostgreSQL central e traz os dos outros, para que lojas e caixas ([[terminais]]) trabalhem com os mesmos cadastros. Sem rede o sistema continua funcionando e envia o que ficou pendente na próxima vez.

No grupo Sincronização das [[configuracoes]] ficam o servidor, a porta, o banco, o usuário e a senha, o nome deste terminal, o intervalo e a última falha. Ali também fica a chave de acesso ao serviço de mensagens do Portal Quelta, com que as mensagens da equipe chegam ao cabeçalho.)"},
      {"usuarios", S, "Usuários e permissões", {"usuário", "senha", "permissão", "grupo", "acesso", "login"},
       {"auditoria", "terminais"},
       R"(Cada operador entra com o seu usuário e senha. No primeiro acesso o sistema pede a troca da senha, e nada mais funciona até ela ser trocada. Depois de 5 senhas erradas seguidas, cada nova tentativa demora mais.

O grupo de permissão de cada usuário, por empresa, diz quais telas e ações ele vê; o menu mostra só o que o grupo libera. Ninguém tira de si mesmo o acesso a usuários, nem do último usuário que gerencia usuários na empresa.

Veja também [[auditoria]] e [[terminais]].)"},
      {"terminais", S, "Cadastro de PDV e monitor",
       {"pdv", "terminal", "caixa", "impressora", "balança", "tef", "monitor"},
       {"usuarios", "produtos"},
       R"(Cada caixa do Quelta PDV é um terminal, com a sua impressora, balança e TEF. O monitor mostra quais terminais estão ativos e o último sinal de cada um.

O cadastro de terminais, o monitor e as sessões de caixa ainda estão sendo construídos. Os operadores dos caixas são os [[usuarios]] do sistema, e os [[produtos]] vendidos são os da retaguarda.)"},
      {"auditoria", S, "Auditoria", {"auditoria", "trilha", "log", "desconto", "cancelamento"},
       {"usuarios", "terminais"},
       R"(A trilha de auditoria registra as ações sensíveis (descontos, cancelamentos, mudanças de permissão), com o operador, o terminal e o momento. Ela ainda está sendo construída nesta versão; veja [[usuarios]] e [[terminais]].)"},
      {"backup", S, "Backup e restauração", {"backup", "cópia", "restaurar", "segurança", "agendamento"},
       {"configuracoes"},
       R"(A tela Backup (menu Sistema) faz uma cópia de segurança do banco em uso, com barra de progresso, para a pasta escolhida ou para a pasta backups dos dados. Ficam os últimos backups da pasta, conforme "Manter os últimos".

A mesma tela lista os backups feitos e restaura um deles depois de confirmar; antes de restaurar, o sistema guarda uma cópia do banco atual. Reinicie o sistema depois da restauração.

O agendamento escolhe os dias e horários do backup automático; o agendador do sistema operacional roda a cópia mesmo com o programa fechado. Veja [[configuracoes]].)"},
      {"estoque", S, "Estoque", {"estoque", "entrada", "ajuste", "inventário", "mínimo", "saldo"},
       {"produtos", "nfe-entrada", "relatorios"},
       R"(O estoque de cada produto muda por movimentações: entrada (compra), ajuste (inventário) e as vendas do PDV. A tela de [[produtos]] tem a entrada e o ajuste de estoque, o histórico de movimentações e a lista dos abaixo do mínimo.

As compras registradas em [[nfe-entrada]] somarão ao estoque; os [[relatorios]] de estoque estão sendo construídos.)"},
      {"ciap", S, "CIAP — crédito de ICMS do imobilizado",
       {"ciap", "imobilizado", "ativo", "crédito", "1/48"},
       {"apuracao-icms"},
       R"(O CIAP controla o crédito de ICMS das compras de bens do ativo imobilizado, apropriado à razão de 1/48 por mês. Cadastre cada bem em Fiscal › Bens do imobilizado com o ICMS a creditar, a data de entrada (o mês da 1ª parcela) e o número de parcelas; a última parcela fica com o resto, para as parcelas somarem o crédito exato. Um bem encerrado (baixa ou venda) ainda credita no mês do encerramento e não nos seguintes. Os créditos entram na [[apuracao-icms]].)"},
      {"apuracao-icms", S, "Apuração de ICMS e EFD Contribuições",
       {"apuração", "icms", "sped", "efd", "pis", "cofins", "saldo credor"},
       {"ciap", "nfe-entrada", "nfe-saida"},
       R"(A apuração soma os débitos de ICMS das notas de saída ([[nfe-saida]]) e os créditos das de entrada ([[nfe-entrada]]) e do [[ciap]], e dá o saldo a recolher ou o saldo credor do período. O resumo da EFD Contribuições faz o mesmo com PIS e COFINS.

Entram as notas de saída emitidas no mês que não estão em rascunho, canceladas, rejeitadas ou denegadas, e as de entrada escrituradas. "Fechar apuração" grava os números do mês uma vez só; o saldo credor a transportar passa a ser o saldo anterior do mês seguinte. Feche os meses em ordem e só depois que terminarem: um mês não fecha enquanto está em curso nem depois de um mês seguinte já fechado.)"},

      {"documentacao", A, "Base de conhecimento", {"ajuda", "documentação", "manual", "busca", "tópico"},
       {"termos", "privacidade", "sobre"},
       R"(A base de conhecimento (menu Ajuda) reúne um tópico por área do sistema, agrupados por categoria no índice. Os links dentro de cada tópico levam aos assuntos relacionados.

A busca procura o termo no título, nas palavras-chave e no texto dos tópicos e ignora acentos e maiúsculas: "orcamento" acha "orçamento". Os tópicos com o termo no título vêm primeiro.

No mesmo menu ficam os [[termos]], a [[privacidade|política de privacidade]] e o [[sobre]].)"},
      {"termos", A, "Termos de Uso", {"termos", "contrato", "licença", "uso"}, {"privacidade", "documentacao"},
       R"(Os Termos de Uso dizem em que condições o Quelta Gestão pode ser usado: a licença, as responsabilidades de cada parte e o suporte. O texto completo abre em Ajuda > Termos de Uso.

Veja também a [[privacidade|política de privacidade]] e a [[documentacao]].)"},
      {"privacidade", A, "Política de Privacidade", {"privacidade", "lgpd", "dados pessoais", "dpo"},
       {"termos", "documentacao"},
       R"(A Política de Privacidade explica, conforme a LGPD (Lei nº 13.709/2018), quais dados pessoais o sistema trata, para quê, onde ficam guardados (no ambiente do cliente) e como o titular exerce os seus direitos. O texto completo abre em Ajuda > Política de Privacidade.

Veja também os [[termos]] e a [[documentacao]].)"},
      {"sobre", A, "Sobre o sistema", {"sobre", "versão", "suporte"}, {"documentacao", "visao-geral"},
       R"(Ajuda > Sobre mostra a versão do sistema, a tecnologia em uso, o sistema operacional, o arquivo do banco de dados e a empresa ativa com o seu CNPJ. Informe esses dados ao suporte quando pedir ajuda.

Veja a [[documentacao]] e a [[visao-geral]].)"},
  };
}

}  // namespace

// Everything in the help reads through this one vector. buscar returns pointers into it, obter a
// reference, and indice compares addresses, so it must go on returning the same object: returning
// by value would leave those pointers dangling and make the address comparison fail.
const std::vector<Topico>& catalogo() {
  // Runs montar on the first call only, and concurrent first calls wait for that one
  // initialization. Being const, the vector never grows or reallocates afterwards, which keeps the
  // topic addresses fixed until the program ends. Building it on demand also avoids any dependence
  // on the initialization order of globals in other source files.
  static const std::vector<Topico> topicos = montar();
  return topicos;
}

}  // namespace quelta::ajuda
