// As áreas da ponte: cada uma registra as suas operações numa função própria, definida em
// api/operacoes_<area>.cpp, e entra na lista AREAS, que o construtor da VevazoApi percorre.
// Sem registro por inicialização estática: bibliotecas estáticas descartam objetos que ninguém
// referencia. Área nova: declarar a função aqui e pôr o nome dela em AREAS (uma linha cada).
#pragma once

#include "api/operacao.hpp"

namespace quelta::api {

using RegistrarArea = void (*)(Operacoes&);

void operacoes_janela(Operacoes& t);   // minimizar, fechar, fechamento_confirmado
void operacoes_sessao(Operacoes& t);   // entrar, sair, trocar_senha, status, empresas, permissões
void operacoes_cadastro(Operacoes& t);       // cadastros declarativos e opções de referência
void operacoes_configuracao(Operacoes& t);   // esquema, leitura e gravação das configurações
void operacoes_produtos(Operacoes& t);       // produtos, movimentações, entrada e ajuste de estoque
void operacoes_pessoas(Operacoes& t);        // pessoas por papel
void operacoes_boletos(Operacoes& t);        // conferência de boleto real
void operacoes_exportacao(Operacoes& t);     // exportação de listagens (CSV, XLSX, PDF)
void operacoes_fiscal(Operacoes& t);         // situação fiscal, avisos da configuração, certificado
void operacoes_backup(Operacoes& t);         // backup, histórico, pasta e restauração
void operacoes_documentos(Operacoes& t);     // motor de documentos, busca de produto da grade, vendas
void operacoes_sistema(Operacoes& t);        // monitor, auditoria, computador, caixas
void operacoes_financeiro(Operacoes& t);     // parcelas, baixas, renegociação, conciliação, saldos, fluxo
void operacoes_email(Operacoes& t);          // teste do SMTP e envio de e-mail (com listagem)
void operacoes_impressao(Operacoes& t);      // cupom, comprovante de pedido, teste e portas da impressora
void operacoes_sincronizacao(Operacoes& t);  // estado, rodada e teste da sincronização
void operacoes_ajuda(Operacoes& t);          // base de conhecimento, textos legais, sobre
void operacoes_mensagens(Operacoes& t);      // consulta de CNPJ, mensagens do Portal
void operacoes_fiscal_tabelas(Operacoes& t);  // CFOP, importação e aplicação da tabela IBPT
void operacoes_importacao_xml(Operacoes& t);  // prévia e importação do XML de NF-e do fornecedor
void operacoes_apuracao(Operacoes& t);       // resumos da EFD e fechamento da apuração de ICMS
void operacoes_servicos(Operacoes& t);       // central de módulos (tipos de OS), campos do tipo, fidelidade
void operacoes_relatorios(Operacoes& t);      // relatórios do período, gráficos e contadores do painel
void operacoes_cobranca(Operacoes& t);       // emissão, lotes, vencimento e PDF dos boletos
void operacoes_cnab(Operacoes& t);            // remessa e retorno CNAB

inline constexpr RegistrarArea AREAS[] = {
    operacoes_janela,
    operacoes_sessao,
    operacoes_cadastro,
    operacoes_configuracao,
    operacoes_produtos,
    operacoes_pessoas,
    operacoes_boletos,
    operacoes_exportacao,
    operacoes_fiscal,
    operacoes_backup,
    operacoes_documentos,
    operacoes_sistema,
    operacoes_financeiro,
    operacoes_email,
    operacoes_impressao,
    operacoes_sincronizacao,
    operacoes_ajuda,
    operacoes_mensagens,
    operacoes_fiscal_tabelas,
    operacoes_importacao_xml,
    operacoes_apuracao,
    operacoes_servicos,
    operacoes_relatorios,
    operacoes_cobranca,
    operacoes_cnab,
};

}  // namespace quelta::api
