// Registros de configuração: cada tabela guarda, na prática, uma linha só, lida e gravada como
// um formulário inteiro. Os padrões aqui são os que a linha criada no primeiro uso recebe.
#include "core/models/areas.hpp"

#include <string>

namespace quelta::modelos {

namespace {

Valor vt(const char* s) { return Valor(std::string(s)); }
Valor vi(int64_t i) { return Valor(i); }
Valor vb(bool b) { return Valor(b); }

}  // namespace

std::vector<Tabela> tabelas_configuracoes() {
  return {
      // A cor é desta máquina: a sincronização não a leva, para que a escolha de um terminal
      // não pinte os outros.
      entidade("configuracoes_aparencia",
               {texto("cor_primaria", 7).obrigatoria().com_padrao(vt("#1E3A5F"))}),
      entidade("configuracoes_email",
               {
                   texto("smtp_host", 120),
                   inteiro("smtp_porta").obrigatoria().com_padrao(vi(587)),
                   texto("smtp_usuario", 120),
                   texto("smtp_senha", 200),
                   booleano("usar_ssl").obrigatoria().com_padrao(vb(true)),
                   texto("remetente", 150),
                   texto("nome_remetente", 80).obrigatoria().com_padrao(vt("Quelta Sistema")),
                   booleano("ativo").obrigatoria().com_padrao(vb(true)),
               }),
      entidade("configuracoes_pix",
               {
                   texto("psp", 20).obrigatoria().com_padrao(vt("EfiBank")),
                   texto("chave_pix", 80),
                   texto("nome_recebedor", 80),
                   texto("cidade_recebedor", 60),
                   texto("client_id", 200),
                   texto("client_secret", 200),
                   booleano("homologacao").obrigatoria().com_padrao(vb(true)),
                   booleano("ativo").obrigatoria().com_padrao(vb(true)),
               }),
      entidade("agendamentos_backup",
               {
                   texto("nome", 80).obrigatoria().com_padrao(vt("Backup automático")),
                   texto("dias_semanais", 80),
                   texto("horarios", 120),
                   texto("diretorio_destino", 300),
                   inteiro("reter_ultimos").obrigatoria().com_padrao(vi(30)),
                   instante("ultima_execucao"),
                   booleano("ativo").obrigatoria().com_padrao(vb(false)),
               }),
      // Cada caixa tem a sua impressora na sua porta: a tabela também não é sincronizada.
      entidade("configuracoes_impressora",
               {
                   booleano("ativo").obrigatoria().com_padrao(vb(false)),
                   inteiro("modelo").obrigatoria().com_padrao(vi(1)),
                   texto("porta", 150),
                   inteiro("colunas").obrigatoria().com_padrao(vi(48)),
                   inteiro("espaco_entre_linhas").obrigatoria().com_padrao(vi(0)),
                   inteiro("linhas_pular_no_fim").obrigatoria().com_padrao(vi(3)),
                   booleano("cortar_papel").obrigatoria().com_padrao(vb(true)),
                   booleano("abrir_gaveta").obrigatoria().com_padrao(vb(false)),
                   inteiro("copias").obrigatoria().com_padrao(vi(1)),
                   booleano("imprimir_ao_finalizar").obrigatoria().com_padrao(vb(true)),
                   texto("cabecalho", 400),
                   texto("rodape", 400),
               }),
      // A credencial e o cursor deste terminal: local à máquina, nunca sincronizada.
      entidade("configuracoes_sincronizacao",
               {
                   booleano("ativo").obrigatoria().com_padrao(vb(false)),
                   texto("host", 150),
                   inteiro("porta").obrigatoria().com_padrao(vi(5432)),
                   texto("banco", 80),
                   texto("usuario", 80),
                   texto("senha", 200),
                   booleano("exigir_ssl").obrigatoria().com_padrao(vb(true)),
                   texto("dispositivo", 64),
                   inteiro("intervalo_minutos").obrigatoria().com_padrao(vi(5)),
                   instante("ultima_sincronizacao"),
                   texto("ultimo_erro", 400),
                   inteiro("enviados").obrigatoria().com_padrao(vi(0)),
                   inteiro("recebidos").obrigatoria().com_padrao(vi(0)),
                   texto("chave_mensagens", 100),  // identifica a instalação no Portal
               }),
  };
}

}  // namespace quelta::modelos
